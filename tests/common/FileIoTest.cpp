/*
 * Tests the whole-file readers and the size query against a temp folder holding an empty file, a
 * four-byte file and a named pipe. ReadWholeFile reads a regular file up to a byte limit and sets
 * errno to EFBIG when the file is too big. ReadFileBytes takes a UTF-16 path and also refuses
 * empty files and folders. Every failure leaves the output string empty, so stale contents never
 * survive.
 */
#include "common/FileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/TextConv.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

class FileIo : public ::testing::Test {
  protected:
    FileIo() {
        dir_.Write("empty", "");
        dir_.Write("four", "1234");
        // A read of the pipe that blocked would hang the test, so refusing it shows that the
        // reader checks the file type first.
        mkfifo((dir_ / "fifo").c_str(), 0600);  // reading it must not block
    }
    std::u16string Wide(std::string_view name) const { return Utf8ToWide(dir_ / name); }

    test::TempDir dir_;
};

TEST_F(FileIo, ReadWholeFileTakesRegularFilesUpToTheLimit) {
    std::string bytes = "stale";
    EXPECT_TRUE(ReadWholeFile(dir_ / "empty", 10, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(ReadWholeFile(dir_ / "four", 4, bytes));
    EXPECT_EQ(bytes, "1234");
    for (const char* name : {"missing", "fifo", ""}) {
        bytes = "stale";
        EXPECT_FALSE(ReadWholeFile(dir_ / name, 10, bytes)) << name;
        EXPECT_TRUE(bytes.empty()) << name;
    }
    const bool tooBig = ReadWholeFile(dir_ / "four", 3, bytes);
    // errno is copied right after the call, before the EXPECT macros can change it.
    const int error = errno;
    EXPECT_FALSE(tooBig);
    EXPECT_EQ(error, EFBIG);  // callers tell a big file from a missing one
    EXPECT_TRUE(bytes.empty());
}

// Bigger than one piece of growth, so the presized read and the rest meet.
TEST_F(FileIo, ReadWholeFileReadsLargeFilesExactly) {
    // The 100000 bytes carry a letter at every seventh place, so any byte that lands out of place
    // shows in the comparison.
    std::string content(100000, 'x');
    for (size_t i = 0; i < content.size(); i += 7)
        content[i] = static_cast<char>('a' + i % 26);
    dir_.Write("large", content);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(dir_ / "large", content.size(), bytes));
    EXPECT_EQ(bytes, content);
}

TEST_F(FileIo, ReadFileBytesRefusesWhatIsNotAReadableNonEmptyFile) {
    std::string bytes = "stale";
    for (const char* name : {"missing", "empty", "fifo", "."}) {
        EXPECT_FALSE(ReadFileBytes(Wide(name), bytes)) << name;
        EXPECT_TRUE(bytes.empty());
    }
    // Unlike ReadWholeFile, a limit equal to the file's four bytes fails here; a limit of 5 is
    // needed.
    EXPECT_FALSE(ReadFileBytes(Wide("four"), bytes, 4));
    EXPECT_TRUE(ReadFileBytes(Wide("four"), bytes, 5));
    // A path with an embedded NUL is refused rather than cut short at the NUL.
    EXPECT_FALSE(ReadFileBytes(Wide("four") + u'\0' + u"x", bytes));
    EXPECT_EQ(FileSizeOf(Wide("missing")), -1);
    EXPECT_EQ(FileSizeOf(Wide("four")), 4);
}

}  // namespace
}  // namespace palvex
