#pragma once
// A ZIP archive written while it is sent: entries stored without
// compression, their sizes after the data (so a file may end early without
// breaking the archive) and in the 64-bit form, which lifts the 4 GiB
// limits of files and archives. Nothing is held but one block in flight and
// the archive's table of contents.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "server/ServerThread.h"

struct archive;

namespace palvex {

constexpr size_t kZipBlockBytes = 65536;

class TZipStream {
  public:
    explicit TZipStream(THttpServerThread& conn);
    ~TZipStream();
    TZipStream(const TZipStream&) = delete;
    TZipStream& operator=(const TZipStream&) = delete;

    // A folder entry; name is UTF-8 with "/" separators and ends with "/".
    bool AddFolder(const std::string& name, const struct stat& st);
    // The file open as fd, at most st.st_size bytes of it. A file whose first
    // read fails is left out; one that fails later ends where it failed.
    // False only when the archive cannot go on (the answer was cut off).
    bool AddFile(const std::string& name, int fd, const struct stat& st);
    // Writes the table of contents; false when the answer was cut off.
    bool Finish();
    // False once sending failed or the connection was stopped.
    bool Good() const;

  private:
    bool WriteHeader(const std::string& name, const struct stat& st, bool folder);
    bool CopyRest(int fd, uint64_t remaining);

    THttpServerThread& conn_;
    archive* archive_ = nullptr;
    bool open_ = false;
    std::string block_;
};

}  // namespace palvex
