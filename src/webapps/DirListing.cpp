// The listing page: head with title and description, navigation line, table
// of folders and files with thumbnail placeholders, footer.

#include "webapps/DirListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "common/Codecs.h"
#include "common/FileIo.h"
#include "common/Paths.h"
#include "common/TextConv.h"
#include "server/ConnectionThreads.h"
#include "server/RequestParser.h"
#include "server/ServerThread.h"
#include "server/StaticFiles.h"
#include "server/UnlockedWork.h"
#include "server/Upload.h"

namespace palvex {

namespace {

constexpr std::string_view kHomePage = "https://palvex.example/";
constexpr std::string_view kDefaultTitle = "Directory Listing";
constexpr std::string_view kShadedRow = "<tr bgcolor=\"#E8F4E8\">";
constexpr std::string_view kPlainRow = "<tr>";
constexpr std::string_view kRowEnd = "</tr>\r\n";
// Short listings start lower on the page.
constexpr size_t kFewEntries = 5;

constexpr std::string_view kPageStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
    "charset=iso-8859-1\">\r\n<title>";
constexpr std::string_view kIndexOf = ", Index of /";
constexpr std::string_view kHeadEnd =
    "</title>\r\n<link rel=\"stylesheet\" type=\"text/css\" href=\"/*extra/dir.css\">\r\n"
    "<script type=\"text/javascript\" src=\"/*extra/dir.js\"></script>\r\n</head>\r\n<body";
constexpr std::string_view kFewEntriesGap = "<br><br>";
constexpr std::string_view kTitleStart =
    "<br><div align=center><div class=\"ContentDiv\"><span class=\"PageTitle\">";
constexpr std::string_view kTitleEnd = "</span><br>";
constexpr std::string_view kDescriptionStart = "<br><span class=\"Description\">";
constexpr std::string_view kDescriptionEnd = "</span><br>";
constexpr std::string_view kCeilingStart =
    "<br><span class=\"Description\">This folder holds more entries than a listing shows: "
    "the first ";
constexpr std::string_view kCeilingEnd = " in name order are listed.</span><br>";
constexpr std::string_view kTableStart =
    "<br><table id=\"FileTable\"><colgroup><col class=\"SizeCol\"><col class=\"FileCol\">"
    "<col class=\"TnCol\"></colgroup>\r\n";
constexpr std::string_view kTableEnd = "</table>\r\n";
constexpr std::string_view kFolderIcon = "<img src=\"/*extra/folder.gif\" border=0 alt=\"\">";
constexpr std::string_view kThumbnailStart =
    "<td><img name=\"TnImg\" src=\"/*extra/tn.gif\" alt=\"\" title=\"Thumbnail\" url=\"";
constexpr std::string_view kThumbnailEnd = "\" onclick=\"ShowTn(this)\"></td>";
constexpr std::string_view kNavSeparator = " &nbsp;&bull;&nbsp; ";
constexpr std::string_view kShowAllThumbnails =
    "<a href=\"javascript:ShowAllThumbnails()\">Show all thumbnails</a>";
constexpr std::string_view kZipLinkStart = "<a href=\"";
constexpr std::string_view kZipLinkEnd = "*zip\">Ordner als ZIP</a>";
constexpr std::string_view kUploadFormStart =
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"/*extra/upload.css\">\r\n"
    "<script type=\"text/javascript\" src=\"/*extra/upload.js\"></script>\r\n"
    "<form class=\"UploadForm\" method=\"post\" enctype=\"multipart/form-data\" action=\"";
constexpr std::string_view kUploadFormEnd =
    "\" onsubmit=\"return StartUpload(this)\">Dateien hochladen: <input type=\"file\" "
    "name=\"file\" multiple required> <input type=\"submit\" value=\"Hochladen\">"
    "<div class=\"UploadBar\"><div></div></div><span class=\"UploadStatus\"></span></form>\r\n";
constexpr std::string_view kFooterStart = "<br><small>Powered by <a href=\"";
constexpr std::string_view kFooterEnd =
    "\" target=\"_blank\">Morvi Webserver</a></small></div></div><br><br><br>\r\n"
    "<script type=\"text/javascript\">Init();</script>\r\n</body></html>";

std::string EncodeRefs(std::u16string_view text, bool escapeMarkup) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (escapeMarkup && (c == u'<' || c == u'>' || c == u'"')) {
            out += c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : "&quot;";
        } else if (c >= 32 && c < 128) {
            out += static_cast<char>(c);
        } else {
            // A reference to half a surrogate pair shows as a replacement character.
            uint32_t code = c;
            if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                code = CombineSurrogates(c, text[++i]);
            out += "&#" + std::to_string(code) + ";";
        }
    }
    return out;
}

// Characters that would end an attribute value or open a tag, written as
// references (the raw query goes into links unchanged otherwise).
std::string MarkupAsReferences(std::string_view text) {
    std::string out;
    for (char c : text)
        out += c == '"' ? "&quot;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

std::u16string BackslashesToSlashes(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return text;
}

// The root becomes empty; other folders end with a backslash. A path that had
// to be completed asks for absolute links.
void NormaliseFolderPath(std::u16string& rel, bool& slashed) {
    if (rel == u"\\" || rel == u"/") {
        slashed = true;
        rel.clear();
    }
    if (!rel.empty() && rel.back() != u'\\') {
        slashed = true;
        rel += u'\\';
    }
}

// A name or path as a link. On Linux a name may hold "?", which the path
// encoding keeps and a browser would read as the start of a query.
std::string LinkText(std::u16string_view nameOrPath) {
    std::string link = UrlEncodePath(nameOrPath);
    for (size_t at = link.find('?'); at != std::string::npos; at = link.find('?', at))
        link.replace(at, 1, "%3F");
    return link;
}

// Absolute link prefix ("/pics/") for a folder that was named without its
// trailing slash, else empty (links relative to the page). Never shortened:
// a cut prefix would point every link of a deep folder elsewhere.
std::string LinkPrefix(const std::u16string& rel, bool slashed) {
    if (!slashed || rel.empty()) return {};
    return LinkText(AnsiToWide(WideToAnsi(BackslashesToSlashes(u"/" + rel))));
}

// Integer value of a query parameter; 0 when absent, not a number or beyond 32 bits.
long long QueryNumber(std::u16string_view query, std::string_view name) {
    long long value = 0;
    if (!ParseInt(WideToAnsi(GetQueryParam(name, query)), value)) return 0;
    return value < INT_MIN || value > INT_MAX ? 0 : value;
}

// Builds the rows of the table; the shading alternates across folders and files.
class TRowWriter {
  public:
    explicit TRowWriter(std::string prefix) : prefix_(std::move(prefix)) {}

    void Folder(std::u16string_view name) {
        Row("<td>Dir</td><td><a href=\"" + prefix_ + LinkText(name) + "/\">" +
            std::string(kFolderIcon) + EncodeNameRefs(name) + "</a> /</td><td></td>");
    }

    void File(std::u16string_view name, uint64_t size) {
        const std::string href = prefix_ + LinkText(name);
        std::string cells = "<td align=right>" + KbText(size) + " kb</td><td><a href=\"" + href +
                            "\">" + EncodeNameRefs(name) + "</a></td>";
        if (IsImageExtension(ExtensionOf(name))) {
            cells += std::string(kThumbnailStart) + href + std::string(kThumbnailEnd);
            ++thumbnails_;
        } else {
            cells += "<td></td>";
        }
        Row(cells);
    }

    std::string Table;
    int Thumbnails() const { return thumbnails_; }

  private:
    void Row(const std::string& cells) {
        Table += shaded_ ? kShadedRow : kPlainRow;
        Table += cells;
        Table += kRowEnd;
        shaded_ = !shaded_;
    }

    std::string prefix_;
    bool shaded_ = true;
    int thumbnails_ = 0;
};

// Table rows: every folder on the first page, then the files of this page.
std::string TableRows(const TWStringList& entries, const TListingPage& page,
                      const std::string& prefix, int& thumbnails) {
    TRowWriter rows(prefix);
    if (page.First == 0) {
        for (size_t i = 0; i < entries.Count(); ++i)
            if (entries.GetObject(i) == 0) rows.Folder(entries.Get(i));
    }
    for (int i = page.First; i <= page.Last; ++i) {
        const int64_t size = entries.GetObject(static_cast<size_t>(i));
        if (size > 0) rows.File(entries.Get(static_cast<size_t>(i)), static_cast<uint64_t>(size));
    }
    thumbnails = rows.Thumbnails();
    return rows.Table;
}

// The navigation line shown above and below the table.
std::string NavigationLine(const THttpServerThread& conn, const TListingPage& page, int count,
                           int thumbnails, const std::string& zipLink) {
    const std::string query = GetQuery(conn);
    const auto link = [&](long long first) {
        return MarkupAsReferences(SetQueryParam("first", std::to_string(first), query));
    };
    std::string nav = "<br><br><span class=\"Navigation\">Page " + std::to_string(page.Page) +
                      " of <a href=\"" +
                      link(static_cast<long long>(page.Pages - 1) * page.PerPage) + "\">" +
                      std::to_string(page.Pages) + "</a>" + std::string(kNavSeparator);
    nav += page.First > 0 ? "<a href=\"" + link(page.First - page.PerPage) + "\">Previous page</a>"
                          : std::string("Previous page");
    nav += kNavSeparator;
    nav += page.Last < count - 1
               ? "<a href=\"" + link(page.First + page.PerPage) + "\">Next page</a>"
               : std::string("Next page");
    if (thumbnails > 0) nav += std::string(kNavSeparator) + std::string(kShowAllThumbnails);
    if (!zipLink.empty()) nav += std::string(kNavSeparator) + zipLink;
    return nav + "</span><br><br>\r\n";
}

// The line above the navigation of a folder with more entries than a
// listing holds.
std::string CeilingLine(size_t shown) {
    return std::string(kCeilingStart) + std::to_string(shown) + std::string(kCeilingEnd);
}

// Everything before the navigation line: document head, title and description.
std::string PageHead(const TDirectoryListing_Base& listing, const TKnownDir& d,
                     const std::u16string& rel, size_t count) {
    const TFolderInfo info = ReadFolderInfo(d.FileInfo);
    const std::u16string titleText = info.Title.empty() ? AnsiToWide(listing.Title) : info.Title;
    const std::string title =
        titleText.empty() ? std::string(kDefaultTitle) : EncodeCharRefs(titleText);
    const std::u16string description =
        info.Description.empty() ? AnsiToWide(listing.Info) : info.Description;
    std::string head = std::string(kPageStart) + title + std::string(kIndexOf) +
                       EncodeNameRefs(BackslashesToSlashes(rel)) + std::string(kHeadEnd);
    if (!listing.Background.empty()) head += " background=\"" + listing.Background + "\"";
    head += ">\r\n";
    if (count < kFewEntries) head += kFewEntriesGap;
    head += std::string(kTitleStart) + title + std::string(kTitleEnd);
    if (!description.empty())
        head += std::string(kDescriptionStart) + EncodeCharRefs(description) +
                std::string(kDescriptionEnd);
    return head;
}

}  // namespace

std::string EncodeCharRefs(std::u16string_view text) {
    return EncodeRefs(text, false);
}

std::string EncodeNameRefs(std::u16string_view text) {
    return EncodeRefs(text, true);
}

std::string KbText(uint64_t size) {
    const uint64_t k = size / 1024 + (size % 1024 >= 512 ? 1 : 0);
    std::string text = std::to_string(k == 0 ? 1 : k);
    for (size_t group = text.size(); group > 3; group -= 3)
        text.insert(group - 3, 1, ' ');
    return text;
}

TListingPage ComputeListingPage(int count, long long first, long long perPage) {
    TListingPage page;
    if (perPage < 1) perPage = kDefaultRowsPerPage;
    perPage = std::clamp<long long>(perPage, kMinRowsPerPage, kMaxRowsPerPage);
    if (first >= count) first = count - perPage;
    if (first < 0) first = 0;
    page.PerPage = static_cast<int>(perPage);
    page.First = static_cast<int>(first);
    page.Last = std::min(page.First + page.PerPage - 1, count - 1);
    // An empty upload folder is listed as one page.
    page.Pages = std::max(1, count / page.PerPage + (count % page.PerPage > 0 ? 1 : 0));
    page.Page = page.First / page.PerPage + 1;
    return page;
}

namespace {

// True when the folder takes uploads: its listing carries the form, also
// while it is empty. Inside HookLock.
bool TakesUploads(const THttpServerThread& conn, const std::u16string& rel) {
    if (!conn.Server->Uploads.load(std::memory_order_relaxed)) return false;
    std::string folder = WideToUtf8(rel);
    if (!folder.ends_with('\\')) folder += '\\';
    return IsUploadFolder(folder);
}

// The page of a cached folder (or the failure when there is none or it has
// no entries). Inside HookLock.
bool AnswerFolder(const TDirectoryListing_Base& listing, THttpServerThread& conn,
                  const TKnownDir* d, const std::u16string& rel, bool slashed, bool shortage) {
    const bool uploads = TakesUploads(conn, rel);
    if (!d || !d->Entries || (d->Entries->Count() == 0 && !uploads)) {
        // Out of descriptors or memory the folder may well have entries.
        conn.Status = shortage ? rsOverload : rsNotFound;
        return false;
    }
    const TWStringList& entries = *d->Entries;
    const int count = static_cast<int>(entries.Count());
    const std::u16string query = GetQueryW(conn);
    const TListingPage page =
        ComputeListingPage(count, QueryNumber(query, "first"), QueryNumber(query, "fpp"));
    int thumbnails = 0;
    const std::string prefix = LinkPrefix(rel, slashed);
    std::string table = std::string(kTableStart) + TableRows(entries, page, prefix, thumbnails) +
                        std::string(kTableEnd);
    const std::string zipLink = conn.Server->ZipDownload
                                    ? std::string(kZipLinkStart) + prefix + std::string(kZipLinkEnd)
                                    : std::string();
    const std::string nav = NavigationLine(conn, page, count, thumbnails, zipLink);
    if (uploads) table += std::string(kUploadFormStart) + prefix + std::string(kUploadFormEnd);
    table += nav + std::string(kFooterStart) + std::string(kHomePage) + std::string(kFooterEnd);
    std::string head = PageHead(listing, *d, rel, entries.Count());
    if (d->Truncated) head += CeilingLine(entries.Count());
    conn.ResponseBody = head + nav + table;
    conn.Status = rsOk;
    conn.ContentType = "text/html";
    return true;
}

// Folders being read right now, by key: a second request for one waits for
// that reading instead of reading the folder again. Inside HookLock only.
std::unordered_map<std::u16string, std::shared_ptr<TLatch>>& FolderReadings() {
    static auto* readings = new std::unordered_map<std::u16string, std::shared_ptr<TLatch>>;
    return *readings;
}

// Reads the folder without any lock, swaps the entries in and answers. What
// the reading replaced is freed after the lock, with scan.
void ReadFolderAndAnswer(THttpServerThread& conn, const std::u16string& root,
                         const std::u16string& rel, bool slashed) {
    TFolderScan scan;
    {
        // Like a wait on the client: other threads take new connections meanwhile.
        const TClientWait reading;
        scan = ScanFolder(root, rel);
    }
    std::lock_guard lock(HookLock);
    bool shortage = false;
    TKnownDir* d = FindKnownDir(root, rel, &shortage);
    if (d && !InstallScan(*d, scan)) shortage = IsResourceShortage(errno);
    auto& readings = FolderReadings();
    if (const auto found = readings.find(root + rel); found != readings.end()) {
        found->second->Open();
        readings.erase(found);
    }
    if (const auto& listing = conn.Server->DirectoryListing)
        AnswerFolder(*listing, conn, d, rel, slashed, shortage);
    else
        conn.Status = rsNotFound;
}

// Waits for another connection's reading of the folder, then answers.
void AwaitFolderAndAnswer(THttpServerThread& conn, const std::shared_ptr<TLatch>& reading,
                          const std::u16string& root, const std::u16string& rel, bool slashed) {
    if (!reading->Wait(conn)) {
        conn.Abort = true;
        return;
    }
    std::lock_guard lock(HookLock);
    if (const auto& listing = conn.Server->DirectoryListing)
        listing->ListDirectory(conn, root, rel, slashed);
    else
        conn.Status = rsNotFound;
}

// Hands the reading of a folder that is due for one to the connection, to
// run after the handler, outside HookLock; false when the connection cannot
// take it (then the caller reads it at once).
bool DeferFolderReading(THttpServerThread& conn, const TKnownDir& d, bool slashed) {
    if (!conn.MayDeferWork || conn.UnlockedWork) return false;
    std::shared_ptr<TLatch>& reading = FolderReadings()[d.Key];
    const std::u16string root = d.RootFolder;
    const std::u16string rel = d.RelativePath;
    if (reading) {
        return DeferWork(conn, [reading, root, rel, slashed](THttpServerThread& c) {
            AwaitFolderAndAnswer(c, reading, root, rel, slashed);
        });
    }
    reading = std::make_shared<TLatch>();
    return DeferWork(conn, [root, rel, slashed](THttpServerThread& c) {
        ReadFolderAndAnswer(c, root, rel, slashed);
    });
}

}  // namespace

void ForgetFolderEntries(const std::u16string& rootFolder, const std::u16string& relativePath) {
    bool shortage = false;
    if (TKnownDir* d = FindKnownDir(rootFolder, relativePath, &shortage)) d->ScanTime = 0;
}

bool TDirectoryListing::ListDirectory(THttpServerThread& conn, const std::u16string& rootFolder,
                                      const std::u16string& relativePath, bool slashed) {
    std::u16string rel = relativePath;
    NormaliseFolderPath(rel, slashed);
    bool shortage = false;
    TKnownDir* d = FindKnownDir(rootFolder, rel, &shortage);
    if (d && !EntriesFresh(*d) && DeferFolderReading(conn, *d, slashed)) return true;
    if (d && !RefreshEntries(*d)) shortage = IsResourceShortage(errno);
    return AnswerFolder(*this, conn, d, rel, slashed, shortage);
}

}  // namespace palvex
