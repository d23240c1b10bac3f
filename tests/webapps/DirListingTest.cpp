// The listing: text encoding, sizes, paging, the folder scan with its cache,
// and whole pages for fixture folders.

#include "webapps/DirListing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/TextConv.h"
#include "server/RequestParser.h"
#include "server/ServerThread.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// EncodeCharRefs keeps printable ASCII, including '<', '&' and DEL. It turns control characters
// and non-ASCII into decimal references. A surrogate pair becomes one code point (128512), and a
// lone high surrogate becomes its own unit value. EncodeNameRefs also turns <, > and " into named
// references, but leaves '&' alone.
TEST(DirListing, CharRefsKeepAsciiAndNameRefsAlsoDefuseMarkup) {
    struct Case {
        std::u16string text;
        const char* charRefs;
        const char* nameRefs;
    } cases[] = {
        {u"a&b.jpg", "a&b.jpg", "a&b.jpg"},
        {u"Ä.txt", "&#196;.txt", "&#196;.txt"},
        {u"<b>\"x\"</b>", "<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
        {u"tab\there\x7F", "tab&#9;here\x7F", "tab&#9;here\x7F"},
        {u"\U0001F600 \xD83D", "&#128512; &#55357;", "&#128512; &#55357;"},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCharRefs(c.text), c.charRefs);
        EXPECT_EQ(EncodeNameRefs(c.text), c.nameRefs);
    }
}

// Half a kilobyte rounds up: 1535/1024 gives 1, 1536/1024 gives 2. Any nonzero size shows at least
// 1, so 300 gives "1". Groups of three digits are separated by spaces. Sizes past 32 bits keep
// their full value.
TEST(DirListing, KilobytesRoundHalfUpWithSpacedThousands) {
    struct Case {
        uint64_t size;
        const char* text;
    } cases[] = {
        {1, "1"},
        {300, "1"},
        {1535, "1"},
        {1536, "2"},
        {999 * 1024, "999"},
        {1234 * 1024, "1 234"},
        {1234567 * 1024u, "1 234 567"},
        {0xFFFFFFFF, "4 194 304"},
        {3ull << 30, "3 145 728"},
        {5ull << 40, "5 368 709 120"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KbText(c.size), c.text) << c.size;
}

// A perPage of zero or less means 25. Values are clamped to the range 10 to 1000, so 5 becomes 10
// and 5000 becomes 1000. A first beyond the end moves back to the last full page: 30 entries at 25
// a page start at 5. A negative first becomes 0. Pages is count/perPage rounded up, and Last is
// the end of the page minus one.
TEST(DirListing, PagingClampsRowsAndFirstEntry) {
    struct Case {
        int count;
        long long first, perPage;
        int wantFirst, wantLast, wantPerPage, wantPages, wantPage;
    } cases[] = {
        {30, 0, 0, 0, 24, 25, 2, 1},     {30, 0, -4, 0, 24, 25, 2, 1},
        {30, 0, 5, 0, 9, 10, 3, 1},      {30, 0, 5000, 0, 29, 1000, 1, 1},
        {30, 1000, 25, 5, 29, 25, 2, 1}, {30, 25, 25, 25, 29, 25, 2, 2},
        {30, -20, 25, 0, 24, 25, 2, 1},  {3, 0, 25, 0, 2, 25, 1, 1},
        {1, 7, 10, 0, 0, 10, 1, 1},
    };
    for (const auto& c : cases) {
        const TListingPage page = ComputeListingPage(c.count, c.first, c.perPage);
        EXPECT_EQ(page.First, c.wantFirst) << c.count << " " << c.first << " " << c.perPage;
        EXPECT_EQ(page.Last, c.wantLast) << c.count << " " << c.first << " " << c.perPage;
        EXPECT_EQ(page.PerPage, c.wantPerPage);
        EXPECT_EQ(page.Pages, c.wantPages);
        EXPECT_EQ(page.Page, c.wantPage);
    }
}

// A root folder on disk and the listing generator over it.
class ListingFixture : public ::testing::Test {
  protected:
    // The temp folder's path converted to UTF-16 serves as the listing root.
    std::u16string Root() const { return AnsiToWide(dir.Path()); }
    // resize_file makes a sparse file, so large sizes take no disk space.
    void Sized(const std::string& name, uintmax_t size) const {
        dir.Write(name, "");
        std::filesystem::resize_file(dir.Path() + name, size);
    }
    // Lists relPath for a GET of target; the page, or "404" when none was built.
    std::string Page(const std::string& target, const std::u16string& relPath) {
        // A server object and a connection with no socket (-1) are enough for ListDirectory to set
        // status, type and body.
        THttpServer server;
        THttpServerThread conn{server, -1, 0};
        // The listing takes its links and query from the target parsed here.
        ParseHead(conn, "GET " + target + " HTTP/1.0");
        if (!listing.ListDirectory(conn, Root(), relPath, false)) {
            EXPECT_EQ(conn.Status, rsNotFound);
            return "404";
        }
        EXPECT_EQ(conn.Status, rsOk);
        EXPECT_EQ(conn.ContentType, "text/html");
        return conn.ResponseBody;
    }
    std::vector<std::u16string> Names(const std::u16string& relPath) {
        std::vector<std::u16string> names;
        TKnownDir* d = FindKnownDir(Root(), relPath);
        // FindKnownDir gives null for a folder that does not exist. In that case, or when the scan
        // fails, the result is empty.
        if (!d || !ScanDirectory(*d)) return names;
        for (size_t i = 0; i < d->Entries->Count(); ++i)
            names.push_back(d->Entries->Get(i));
        return names;
    }

    test::TempDir dir;
    TDirectoryListing listing;
};

TEST_F(ListingFixture, ScanLeavesOutHiddenDescriptionAccessAndEmptyFiles) {
    for (const char* name :
         {".hidden", ".htaccess", ".HTAccess", ".FileInfo", ".fileINFO", "empty.txt", "DATA.txt",
          "Data.txt", "b.txt", "sub/x.txt", "sub/.FileInfo"})
        dir.Write(name, std::string(name) == "empty.txt" ? "" : "x");
    dir.MakeDir("sub/.git");
    dir.MakeDir("sub/inner");
    // Dot files are dropped: .hidden, and .htaccess and .FileInfo in any case. Empty files are
    // dropped too. Data.txt and DATA.txt are both kept and sort in this order, and the root has no
    // "..".
    EXPECT_EQ(Names(u""),
              (std::vector<std::u16string>{u"b.txt", u"Data.txt", u"DATA.txt", u"sub"}));
    // The .git folder is left out. A subfolder's list starts with "..".
    EXPECT_EQ(Names(u"sub\\"), (std::vector<std::u16string>{u"..", u"inner", u"x.txt"}));
    EXPECT_EQ(FindKnownDir(Root(), u"missing\\"), nullptr);
}

TEST_F(ListingFixture, NamesThatDecodeAlikeAreListedOnce) {
    // Both byte names read as "a\uFFFD.txt": one row, not two.
    dir.Write("odd/a\xFF.txt", "x");
    dir.Write("odd/a\xFE.txt", "x");
    // Both names are invalid UTF-8 and decode to the same text, so the scan keeps only one entry
    // for them.
    EXPECT_EQ(Names(u"odd\\"), (std::vector<std::u16string>{u"..", u"a\uFFFD.txt"}));
}

TEST_F(ListingFixture, QuestionMarkInANameStaysPartOfTheLink) {
    dir.Write("q/a?b.txt", "x");
    dir.MakeDir("q/why?");
    const std::string page = Page("/q/", u"q\\");
    // '?' is percent-encoded as %3F so that a browser does not take the rest of the name as a
    // query.
    EXPECT_NE(page.find("<a href=\"a%3Fb.txt\">a?b.txt</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"why%3F/\">"), std::string::npos);
}

// Lowers the listing ceiling and the cache budget for one test.
class TLimits {
  public:
    TLimits(size_t ceiling, size_t budget) {
        SetListingCeiling(ceiling);
        SetKnownDirBudget(budget);
    }
    ~TLimits() {
        SetListingCeiling(kMaxListedEntries);
        SetKnownDirBudget(kKnownDirBytes);
    }
    TLimits(const TLimits&) = delete;
    TLimits& operator=(const TLimits&) = delete;
};

// Six zero-padded digits make name order match number order, for example 7 becomes "f000007.txt".
std::string Numbered(int i) {
    char name[24];
    std::snprintf(name, sizeof name, "f%06d.txt", i);
    return name;
}

// 97 and 251 are coprime, so (i * 97) % 251 for i from 0 to 250 reaches each of 0 to 250 exactly
// once.
TEST_F(ListingFixture, ScanStopsAtTheEntryLimit) {
    const TLimits limits(100, kKnownDirBytes);
    // Written in an order unlike the names', so that the folder yields them
    // in no useful order either.
    for (int i = 0; i <= 250; ++i)
        dir.Write("many/" + Numbered((i * 97) % 251), "x");
    const std::vector<std::u16string> names = Names(u"many\\");
    // ".." counts toward the ceiling of 100, so f000000 to f000098 follow it.
    ASSERT_EQ(names.size(), ListingCeiling());
    // The first ones in listing order, never a random subset.
    EXPECT_EQ(names[0], u"..");
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(names[i], AnsiToWide(Numbered(static_cast<int>(i) - 1)));
}

TEST_F(ListingFixture, PageBeyondTheCeilingSaysSoInOneLine) {
    const std::string line =
        "<br><span class=\"Description\">This folder holds more entries than a listing shows: "
        "the first 20 in name order are listed.</span><br>";
    const TLimits limits(20, kKnownDirBytes);
    // The root has no "..", so exactly 20 files fit under a ceiling of 20.
    for (int i = 0; i < 20; ++i)
        dir.Write(Numbered(i), "x");
    EXPECT_THAT(Page("/", u"\\"), Not(HasSubstr("This folder holds")));
    dir.Write(Numbered(20), "x");
    // A ScanTime of zero makes the cached scan count as stale, so the 21st file is seen.
    FindKnownDir(Root(), u"")->ScanTime = 0;
    const std::string page = Page("/", u"\\");
    EXPECT_THAT(page, HasSubstr("</span><br>" + line + "<br><br><span class=\"Navigation\">"));
    EXPECT_THAT(page, HasSubstr(">f000019.txt</a>"));
    EXPECT_THAT(page, Not(HasSubstr(">f000020.txt</a>")));
}

// The files are written in reverse order, and the scan must still return them sorted.
TEST_F(ListingFixture, TwentyThousandFilesAreAllListedInOrder) {
    constexpr int kFiles = 20000;
    for (int i = kFiles - 1; i >= 0; --i)
        dir.Write("big/" + Numbered(i), "x");
    const std::vector<std::u16string> names = Names(u"big\\");
    ASSERT_EQ(names.size(), kFiles + 1u);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(names[static_cast<size_t>(i) + 1], AnsiToWide(Numbered(i)));
    // There are 20001 entries counting "..". With 10 a page there are 2001 pages. first=19991 is
    // on page 2000 and shows f019990 to f019999, and the last page starts at 20000.
    const std::string last = Page("/big/?first=19991&fpp=10", u"big\\");
    EXPECT_THAT(last, Not(HasSubstr(">f019989.txt</a>")));
    EXPECT_THAT(last, HasSubstr(">f019990.txt</a>"));
    EXPECT_THAT(last, HasSubstr(">f019999.txt</a>"));
    EXPECT_THAT(last, HasSubstr("Page 2000 of <a href=\"?fpp=10&first=20000\">2001</a>"));
}

TEST_F(ListingFixture, EntriesAreCachedForThirtySeconds) {
    dir.Write("a.txt", "x");
    TKnownDir* d = FindKnownDir(Root(), u"");
    ASSERT_NE(d, nullptr);
    RefreshEntries(*d);
    dir.Write("b.txt", "x");
    RefreshEntries(*d);
    EXPECT_EQ(d->Entries->Count(), 1u);
    // ScanTime is measured in days, so 31/86400 moves the scan back 31 seconds, past the 30-second
    // cache.
    d->ScanTime -= 31.0 / 86400;
    RefreshEntries(*d);
    EXPECT_EQ(d->Entries->Count(), 2u);
    dir.Write("c.txt", "x");
    // A scan time in the future also leads to a rescan instead of keeping old entries. The same
    // TKnownDir object is kept throughout.
    d->ScanTime += 1.0;  // the clock went back
    RefreshEntries(*d);
    EXPECT_EQ(d->Entries->Count(), 3u);
    EXPECT_EQ(FindKnownDir(Root(), u""), d);
}

// Distinct folder paths through the links a, b and c that all lead back to
// the same folder: a\, b\, c\, a\a\, a\b\, ...
std::vector<std::u16string> LoopPaths(size_t count) {
    std::vector<std::u16string> paths{u""};
    for (size_t i = 0; paths.size() <= count; ++i)
        for (char16_t link : {u'a', u'b', u'c'})
            paths.push_back(paths[i] + link + u'\\');
    paths.erase(paths.begin());
    paths.resize(count);
    return paths;
}

// Three links to "." give the folder endlessly many distinct paths, so only the cache limits can
// hold memory down.
TEST_F(ListingFixture, CacheStaysBoundedUnderALinkLoop) {
    dir.MakeDir("loop");
    for (const char* link : {"a", "b", "c"})
        std::filesystem::create_directory_symlink(".", dir.Path() + "loop/" + link);
    // Few entries a folder: the folder count is the bound that holds.
    for (const std::u16string& path : LoopPaths(2000))
        ASSERT_NE(Page("/", u"loop\\" + path), "404");
    // 2000 paths are more than kMaxKnownDirs, and the cache stays at exactly that count.
    EXPECT_EQ(KnownDirCount(), kMaxKnownDirs);
    // Large folders: the memory budget is the bound that holds.
    for (int i = 0; i < 1000; ++i)
        dir.Write("loop/f" + std::to_string(i), "x");
    ASSERT_NE(Page("/", u"loop\\a\\"), "404");
    const size_t folderBytes = FindKnownDir(Root(), u"loop\\a\\")->Bytes;
    // The budget fits a hundred copies of a folder with 1000 files. The checks below show it fills
    // to within one folder (plus 1000 bytes) and is never passed.
    const size_t budget = 100 * folderBytes;
    const TLimits limits(kMaxListedEntries, budget);
    for (const std::u16string& path : LoopPaths(400))
        ASSERT_NE(Page("/", u"loop\\" + path + u"a\\"), "404");
    EXPECT_LE(KnownDirBytes(), budget);
    EXPECT_GT(KnownDirBytes(), budget - folderBytes - 1000);
    EXPECT_GE(KnownDirEntryCount(), 99u * 1000);
    // A folder pushed out of the cache is scanned again and listed whole.
    EXPECT_THAT(Page("/?first=1000", u"loop\\a\\"), HasSubstr(">f999</a>"));
    // A folder larger than the whole budget is still listed whole.
    SetKnownDirBudget(folderBytes / 2);
    FindKnownDir(Root(), u"loop\\a\\")->ScanTime = 0;
    EXPECT_THAT(Page("/?first=1000", u"loop\\a\\"), HasSubstr(">f999</a>"));
    // A folder larger than the whole budget still gets listed, and it is then the only one left in
    // the cache.
    EXPECT_EQ(KnownDirCount(), 1u);
}

// A rescan hands back what it replaced (the old entries, folders pushed out
// of the cache), so that a large folder is freed after HookLock, not in it.
TEST_F(ListingFixture, InstallingAScanHandsBackWhatItReplaced) {
    for (int i = 0; i < 300; ++i)
        dir.Write("big/" + Numbered(i), "x");
    dir.Write("small/a.txt", "x");
    ASSERT_NE(Page("/", u"small\\"), "404");
    ASSERT_NE(Page("/", u"big\\"), "404");
    TKnownDir* big = FindKnownDir(Root(), u"big\\");
    // Room for the big folder only: the small one has to go.
    const TLimits limits(kMaxListedEntries, big->Bytes + 1);
    dir.Write("big/new.txt", "x");
    TFolderScan scan = ScanFolder(Root(), u"big\\");
    ASSERT_TRUE(InstallScan(*big, scan));
    // Items holds the 301 files without "..". The folder's entries add ".." to them.
    EXPECT_EQ(big->Entries->Count(), 302u);  // ".." and 301 files
    EXPECT_EQ(scan.Items.size(), 301u);
    // Folders of earlier tests may go with it.
    const bool smallRetired = std::any_of(scan.Retired.begin(), scan.Retired.end(), [&](auto& d) {
        return d->RootFolder == Root() && d->RelativePath == u"small\\";
    });
    EXPECT_TRUE(smallRetired);
    EXPECT_EQ(KnownDirCount(), 1u);
}

TEST_F(ListingFixture, OutOfDescriptorsAFolderAnswersOverloadAndIsReadLater) {
    dir.Write("pics/a.jpg", "x");
    dir.Write("pics/.FileInfo", "<Folder><title>Fotos</title></Folder>");
    dir.Write("other/b.txt", "x");
    ASSERT_NE(Page("/", u"other\\"), "404");
    {
        // File descriptors are used up only while this object is in scope.
        test::NoFreeDescriptors exhausted;
        THttpServer server;
        for (const char16_t* folder : {u"pics\\", u"other\\"}) {
            THttpServerThread conn{server, -1, 0};
            ParseHead(conn, "GET / HTTP/1.0");
            // pics has never been scanned and other is due again, so both need descriptors and
            // answer overload instead of not found.
            FindKnownDir(Root(), u"other\\")->ScanTime = 0;  // due for a rescan
            EXPECT_FALSE(listing.ListDirectory(conn, Root(), folder, false));
            EXPECT_EQ(conn.Status, rsOverload) << WideToUtf8(folder);
        }
    }
    // The description was not taken for missing while the descriptors ran out.
    EXPECT_THAT(Page("/", u"pics\\"), HasSubstr("<title>Fotos, Index of /pics/</title>"));
    EXPECT_THAT(Page("/", u"other\\"), HasSubstr(">b.txt</a>"));
}

TEST_F(ListingFixture, FolderWithoutEntriesAnswersNotFound) {
    dir.Write(".hidden", "x");
    // A root with only hidden files has no entries and answers not found. An empty subfolder still
    // has "..", so it is listed.
    EXPECT_EQ(Page("/", u"\\"), "404");
    dir.MakeDir("sub");
    EXPECT_EQ(Page("/missing/", u"missing\\"), "404");
    EXPECT_THAT(Page("/sub/", u"sub\\"), HasSubstr(">..</a> /</td>"));
}

TEST_F(ListingFixture, FolderNameInTheTitleIsText) {
    dir.Write("<b>/a.txt", "x");
    // The folder name is escaped in the title, while the target carries it percent-encoded.
    EXPECT_THAT(Page("/%3Cb%3E/", u"<b>\\"),
                HasSubstr("<title>Directory Listing, Index of /&lt;b&gt;/</title>"));
}

TEST_F(ListingFixture, WholePageOfAFolderNamedWithoutSlash) {
    dir.Write(
        "pics/.FileInfo",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Folder><title>Fotos &amp; Filme</title>"
        "<description>&lt;b&gt;Urlaub&lt;/b&gt; am Müritzsee</description></Folder>");
    Sized("pics/<x>.txt", 2000);
    Sized("pics/a&b.jpg", 300);
    Sized("pics/Ä.txt", 1536);
    Sized("pics/big.bin", 1234 * 1024 + 512);
    Sized("pics/.hidden", 10);
    Sized("pics/empty.txt", 0);
    dir.MakeDir("pics/sub");
    const std::string nav =
        "<br><br><span class=\"Navigation\">Page 1 of <a href=\"?first=0\">1</a> "
        "&nbsp;&bull;&nbsp; "
        "Previous page &nbsp;&bull;&nbsp; Next page &nbsp;&bull;&nbsp; "
        "<a href=\"javascript:ShowAllThumbnails()\">Show all thumbnails</a></span><br><br>\r\n";
    const std::string expected =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
        "charset=iso-8859-1\">\r\n"
        "<title>Fotos & Filme, Index of /pics/</title>\r\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/*extra/dir.css\">\r\n"
        "<script type=\"text/javascript\" src=\"/*extra/dir.js\"></script>\r\n"
        "</head>\r\n<body>\r\n"
        "<br><div align=center><div class=\"ContentDiv\"><span class=\"PageTitle\">Fotos & "
        "Filme</span><br>"
        "<br><span class=\"Description\"><b>Urlaub</b> am M&#252;ritzsee</span><br>" +
        nav +
        "<br><table id=\"FileTable\"><colgroup><col class=\"SizeCol\"><col class=\"FileCol\">"
        "<col class=\"TnCol\"></colgroup>\r\n"
        "<tr bgcolor=\"#E8F4E8\"><td>Dir</td><td><a href=\"/pics/../\"><img "
        "src=\"/*extra/folder.gif\" border=0 alt=\"\">..</a> /</td><td></td></tr>\r\n"
        "<tr><td>Dir</td><td><a href=\"/pics/sub/\"><img src=\"/*extra/folder.gif\" border=0 "
        "alt=\"\">sub</a> /</td><td></td></tr>\r\n"
        "<tr bgcolor=\"#E8F4E8\"><td align=right>2 kb</td><td><a "
        "href=\"/pics/%3Cx%3E.txt\">&lt;x&gt;.txt</a></td><td></td></tr>\r\n"
        "<tr><td align=right>1 kb</td><td><a href=\"/pics/a%26b.jpg\">a&b.jpg</a></td><td><img "
        "name=\"TnImg\" src=\"/*extra/tn.gif\" alt=\"\" title=\"Thumbnail\" "
        "url=\"/pics/a%26b.jpg\" onclick=\"ShowTn(this)\"></td></tr>\r\n"
        "<tr bgcolor=\"#E8F4E8\"><td align=right>2 kb</td><td><a "
        "href=\"/pics/%C4.txt\">&#196;.txt</a></td><td></td></tr>\r\n"
        "<tr><td align=right>1 235 kb</td><td><a "
        "href=\"/pics/big.bin\">big.bin</a></td><td></td></tr>\r\n"
        "</table>\r\n" +
        nav +
        "<br><small>Powered by <a href=\"https://palvex.example/\" target=\"_blank\">Morvi "
        "Webserver</a></small></div></div><br><br><br>\r\n"
        "<script type=\"text/javascript\">Init();</script>\r\n</body></html>";
    EXPECT_EQ(Page("/pics", u"pics"), expected);
}

TEST_F(ListingFixture, SmallRootPageUsesTheSettings) {
    dir.Write("one.txt", "0123456789");
    listing.Title = "Bilder & mehr";
    listing.Info = "Willkommen <i>hier</i> – schön";
    // A background adds it to <body> and puts three <br> before the content instead of one.
    listing.Background = "/bg.jpg";
    const std::string page = Page("/?fpp=5", u"\\");
    EXPECT_THAT(page, HasSubstr("<title>Bilder & mehr, Index of /</title>"));
    EXPECT_THAT(page,
                HasSubstr("</head>\r\n<body background=\"/bg.jpg\">\r\n<br><br><br><div "
                          "align=center><div class=\"ContentDiv\"><span class=\"PageTitle\">"
                          "Bilder & mehr</span><br><br><span class=\"Description\">Willkommen "
                          "<i>hier</i> &#8211; sch&#246;n</span><br><br><br><span "
                          "class=\"Navigation\">Page 1 of <a href=\"?fpp=5&first=0\">1</a> "
                          "&nbsp;&bull;&nbsp; Previous page &nbsp;&bull;&nbsp; Next "
                          "page</span><br><br>\r\n"));
    EXPECT_THAT(page, HasSubstr("<tr bgcolor=\"#E8F4E8\"><td align=right>1 kb</td><td><a "
                                "href=\"one.txt\">one.txt</a></td><td></td></tr>\r\n</table>"));
    listing.Title.clear();
    listing.Info.clear();
    // With no title set, the page uses "Directory Listing".
    EXPECT_THAT(Page("/", u"\\"),
                HasSubstr("<span class=\"PageTitle\">Directory Listing</span><br><br><br>"));
}

// Sparse files take no disk space; their sizes pass 2 and 4 GiB.
TEST_F(ListingFixture, FilesOfTwoGibibytesAndMoreAreListedWithTheirSize) {
    Sized("video/two.bin", 2ull << 30);
    Sized("video/three.bin", 3ull << 30);
    Sized("video/five.iso", (5ull << 30) + 600);
    EXPECT_EQ(Names(u"video\\"),
              (std::vector<std::u16string>{u"..", u"five.iso", u"three.bin", u"two.bin"}));
    const std::string page = Page("/video/", u"video\\");
    EXPECT_THAT(page, HasSubstr("<td align=right>2 097 152 kb</td><td><a href=\"two.bin\">"));
    EXPECT_THAT(page, HasSubstr("<td align=right>3 145 728 kb</td><td><a href=\"three.bin\">"));
    EXPECT_THAT(page, HasSubstr("<td align=right>5 242 881 kb</td><td><a href=\"five.iso\">"));
}

// Entry five of "..", d, f00 to f27 is f03. It is the first row of the last full page, which shows
// no folder rows.
TEST_F(ListingFixture, PagesShowFoldersFirstAndFilesOfTheirRange) {
    dir.MakeDir("many/d");
    for (int i = 0; i < 28; ++i)
        dir.Write("many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "x");
    // 30 entries: "..", "d", f00..f27. Beyond the end the last full page shows.
    const std::string last = Page("/many/?first=1000&fpp=25", u"many\\");
    EXPECT_THAT(last, HasSubstr("<span class=\"Navigation\">Page 1 of <a "
                                "href=\"?fpp=25&first=25\">2</a> &nbsp;&bull;&nbsp; <a "
                                "href=\"?fpp=25&first=-20\">Previous page</a> "
                                "&nbsp;&bull;&nbsp; Next page</span>"));
    EXPECT_THAT(last, Not(HasSubstr("<td>Dir</td>")));
    EXPECT_THAT(last, HasSubstr(">f03.txt<"));
    EXPECT_THAT(last, Not(HasSubstr(">f02.txt<")));
    // The first page holds both folders and only the files among its ten entries.
    const std::string first = Page("/many/?fpp=5", u"many\\");
    size_t rows = 0;
    for (size_t at = first.find("<tr"); at != std::string::npos; at = first.find("<tr", at + 1))
        ++rows;
    EXPECT_EQ(rows, 10u);
    EXPECT_THAT(first, HasSubstr(">f07.txt<"));
    EXPECT_THAT(first, Not(HasSubstr(">f08.txt<")));
    EXPECT_THAT(first, HasSubstr("<a href=\"?fpp=5&first=10\">Next page</a>"));
}

TEST_F(ListingFixture, RawQueryCannotLeaveTheLinkAttribute) {
    dir.Write("a.txt", "x");
    // The raw query is copied into the page links, so it has to be escaped there.
    const std::string page = Page("/?x=\"><script>", u"\\");
    EXPECT_THAT(page, Not(HasSubstr("<script>")));
    EXPECT_THAT(page, HasSubstr("<a href=\"?x=&quot;&gt;&lt;script&gt;&first=0\">1</a>"));
}

// The folder path is 401 characters long, and links must not be cut at any buffer length.
TEST_F(ListingFixture, LongFolderPathsKeepWholeLinks) {
    const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b');
    dir.Write(deep + "/x.txt", "x");
    std::u16string rel = AnsiToWide(deep);
    std::replace(rel.begin(), rel.end(), u'/', u'\\');
    EXPECT_THAT(Page("/" + deep, rel), HasSubstr("<a href=\"/" + deep + "/x.txt\">"));
}

}  // namespace
}  // namespace palvex
