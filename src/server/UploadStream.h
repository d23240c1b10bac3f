#pragma once
// The body of an upload read from the socket and written to disk while it
// arrives: each file into a hidden temporary file in the target folder,
// all of them renamed to their final names once the body ended well, every
// temporary file removed otherwise. Runs outside HookLock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/ServerThread.h"

namespace palvex {

// Temporary files are hidden names with this start.
constexpr std::string_view kUploadTempPrefix = ".palvex-upload-";
// The disk keeps at least this much free space, and this share of its size.
constexpr uint64_t kMinFreeBytes = 1024ull * 1024 * 1024;
constexpr unsigned kMinFreePercent = 5;
// Read from the socket and written to disk in pieces of this size.
constexpr size_t kUploadPieceBytes = 256 * 1024;

struct TUploadJob {
    std::string Folder;     // file-system path of the target folder, ending in "/"
    std::string FolderUrl;  // the folder's address for the link back
    std::u16string Root;    // the root and the folder below it ("a\b\", "" for the root)
    std::u16string Rel;
    std::string Boundary;
    uint64_t MaxFileBytes = 0;
    uint64_t BodyLength = 0;  // announced; 0 when unknown
};

// The announced body length (Content-Length, up to 64 bits); 0 when absent or invalid.
uint64_t AnnouncedBodyLength(const THttpServerThread& conn);
// True when bytes more can be written to the folder's disk and the free-space
// floor still holds (also true when the disk cannot tell).
bool SpaceFor(const std::string& folder, uint64_t bytes);
// The free-space floor of a disk of the given size.
uint64_t FreeSpaceFloor(uint64_t diskBytes);
// Lowers the floor so that tests can fill a small disk (0, 0: none).
void SetFreeSpaceFloor(uint64_t minBytes, unsigned percent);
// The page that names the stored files and links back to the folder.
std::string UploadDonePage(const std::vector<std::string>& names, std::string_view folderUrl);

// Reads the body, stores its files and sets the answer: the page (200),
// 413 for a file over the limit, 507 when the disk fills, 400 for a body
// that is no multipart; nothing answered when the client left or the
// upload was aborted.
void StreamUpload(THttpServerThread& conn, const TUploadJob& job);

}  // namespace palvex
