/*
 * Tests the path helpers on Linux. They turn names relative to a base folder, written with either
 * slash, into absolute paths and back, and turn paths into URL paths. They also create nested
 * folders and test, add or remove names in a comma-separated flag list. The filesystem cases work
 * inside a test::TempDir, so real folders are created and checked.
 */
#include "config/PathOps.h"

#include <gtest/gtest.h>

#include "config/Flags.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

TEST(PathOps, AbsoluteAndRelativePaths) {
    EXPECT_EQ(MakeAbsolutePath("Web", "/opt/p/"), "/opt/p/Web");
    EXPECT_EQ(MakeAbsolutePath("sub\\a.ini", "/opt/p/"), "/opt/p/sub/a.ini");
    // A leading backslash is read as the root, so the base folder is dropped and only the
    // converted slashes remain.
    EXPECT_EQ(MakeAbsolutePath("\\srv\\www", "/opt/p/"), "/srv/www");
    EXPECT_EQ(MakeAbsoluteFolder("/srv/www", "/opt/p/"), "/srv/www/");
    EXPECT_EQ(MakeAbsoluteFolder("/srv/www/", "/opt/p/"), "/srv/www/");
    EXPECT_EQ(MakeRelativePath("/opt/p/WebRoot/", "/opt/p/"), "WebRoot/");
    // A path equal to the base would leave an empty relative path, so the absolute one is returned
    // unchanged.
    EXPECT_EQ(MakeRelativePath("/opt/p/", "/opt/p/"), "/opt/p/");
    // Case matters on Linux: /opt/P/ is another folder.
    EXPECT_EQ(MakeRelativePath("/opt/P/WebRoot/", "/opt/p/"), "/opt/P/WebRoot/");
    // The rest of a doubled separator would read back as an absolute path.
    EXPECT_EQ(MakeRelativePath("/opt/p//other/", "/opt/p/"), "/opt/p//other/");
    // A rest that would lose its first character to trimming stays absolute.
    EXPECT_EQ(MakeRelativePath("/opt/p/ Fotos/", "/opt/p/"), "/opt/p/ Fotos/");
    // A tab is trimmed just like the blank above, so it also keeps the path absolute.
    EXPECT_EQ(MakeRelativePath("/opt/p/\tx/", "/opt/p/"), "/opt/p/\tx/");
    EXPECT_EQ(PathToUrl("images\\bg.jpg"), "/images/bg.jpg");
    EXPECT_EQ(PathToUrl("/bg.jpg"), "/bg.jpg");
    // Empty input stays empty rather than becoming "/".
    EXPECT_EQ(PathToUrl(""), "");
}

TEST(PathOps, ForceFoldersCreatesMissingParents) {
    test::TempDir tmp;
    EXPECT_TRUE(ForceFolders(tmp / "a/b/c/"));
    EXPECT_TRUE(FolderExists(tmp / "a/b/c"));
    // Only the part up to the last slash is treated as folders.
    EXPECT_TRUE(ForceFolders(tmp / "x/y/file.ini"));  // the file name is not a folder
    EXPECT_TRUE(FolderExists(tmp / "x/y"));
    EXPECT_FALSE(FolderExists(tmp / "x/y/file.ini"));
    tmp.Write("file", "");
    // A file standing where a folder is needed makes creation fail, and the file is left as it
    // was.
    EXPECT_FALSE(ForceFolders(tmp / "file/sub/"));
    EXPECT_FALSE(FolderExists(tmp / "file"));
    EXPECT_TRUE(FileExists(tmp / "file"));
}

TEST(Flags, WholeItemsWithoutRegardToCase) {
    // Matching compares whole comma-separated items, ignoring case and skipping empty items, so
    // "Deco" does not match inside "noDeco".
    EXPECT_TRUE(HasFlag("headerviewoff", "noDeco,,HeaderViewOff,"));
    EXPECT_TRUE(HasFlag("noDeco", "noDeco,,HeaderViewOff,"));
    EXPECT_FALSE(HasFlag("Deco", "noDeco"));
    EXPECT_TRUE(HasFlag("request:4kbps", "Request:4KBps"));

    // Each row gives the list, the flag, the list after AddFlag and the list after RemoveFlag;
    // both start from the original list. AddFlag leaves the list alone when the flag is already
    // there in any case, reuses a trailing comma ("a," becomes "a,b") and adds a comma otherwise.
    // RemoveFlag also drops empty items, so ",noDeco,,HeaderViewOff," becomes "HeaderViewOff".
    const struct {
        std::string list, flag, added, removed;
    } cases[] = {
        {"maximize,minimize,noDeco", "minimize", "maximize,minimize,noDeco", "maximize,noDeco"},
        {"minimize", "MINIMIZE", "minimize", ""},
        {"", "noDeco", "noDeco", ""},
        {"a,", "b", "a,b", "a"},
        {",noDeco,,HeaderViewOff,", "noDeco", ",noDeco,,HeaderViewOff,", "HeaderViewOff"},
        {"xnoDeco", "noDeco", "xnoDeco,noDeco", "xnoDeco"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        AddFlag(list, c.flag);
        EXPECT_EQ(list, c.added) << c.list;
        list = c.list;
        RemoveFlag(list, c.flag);
        EXPECT_EQ(list, c.removed) << c.list;
    }
}

}  // namespace
}  // namespace palvex
