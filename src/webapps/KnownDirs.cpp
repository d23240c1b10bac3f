// The per-folder cache behind the listing: description documents, entry
// lists and the folder scan.

#include "webapps/KnownDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "common/FileIo.h"
#include "common/Paths.h"
#include "common/SystemTime.h"
#include "common/TextConv.h"
#include "server/StaticFiles.h"

namespace palvex {

namespace {

using TItem = TWStringList::TItem;

// Set by tests only, before any listing.
std::atomic<size_t> g_ceiling{kMaxListedEntries};
std::atomic<size_t> g_budget{kKnownDirBytes};

// Closes the enumeration on every way out.
struct TDirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

// Linux has no hidden attribute: a leading dot hides a name ("." and ".." aside).
bool IsHiddenName(std::u16string_view name) {
    return name.starts_with(u'.') && name != u"." && name != u"..";
}

}  // namespace

bool IsUnlistedName(std::u16string_view name, bool atRoot) {
    if (name.empty() || name.size() > kMaxListedNameChars || name == u".") return true;
    if (name == u"..") return atRoot;
    return IsHiddenName(name) || IsFolderConfigFile(name);
}

namespace {

// The listed size of an entry: 0 for a folder, the byte size for a file;
// false when the entry is not listed (unreadable, empty, or neither file nor
// folder).
bool ListedSize(int dirFd, const char* name, int64_t& size) {
    struct stat st {};
    if (fstatat(dirFd, name, &st, 0) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        size = 0;
        return true;
    }
    size = static_cast<int64_t>(st.st_size);
    return S_ISREG(st.st_mode) && size >= 1;
}

// True when no other byte name can decode to this text: only names with
// invalid UTF-8 (shown as U+FFFD) can share one.
bool DecodedUniquely(std::u16string_view name) {
    return name.find(u'\uFFFD') == std::u16string_view::npos;
}

// Listing order: by name as people read it, case breaking ties only, so
// two names that differ in case alone are both listed (a Linux folder can
// hold both).
bool ListedBefore(const TItem& a, const TItem& b) {
    return CollateCompare(a.Text, b.Text, true) < 0;
}

// Keeps the first ceiling items in listing order (unsorted); true when some
// were dropped.
bool KeepFirst(std::vector<TItem>& items, size_t ceiling) {
    if (items.size() <= ceiling) return false;
    std::nth_element(items.begin(), items.begin() + static_cast<ptrdiff_t>(ceiling), items.end(),
                     ListedBefore);
    items.resize(ceiling);
    return true;
}

// Memory of one entry: the item and the heap block of a name too long to be
// held inside the string (7 code units), with the allocator's header.
size_t ItemBytes(const TItem& item) {
    constexpr size_t kInlineChars = 7;
    constexpr size_t kHeapHeaderBytes = 16;
    const size_t heap = item.Text.capacity() > kInlineChars
                            ? (item.Text.capacity() + 1) * sizeof(char16_t) + kHeapHeaderBytes
                            : 0;
    return sizeof(TItem) + heap;
}

// Reads the entries of an open folder, sorted, up to the ceiling: beyond it
// the first ones in listing order, whatever order the folder yields them in.
// Two byte names may decode to the same text; only the first read is kept.
void ReadEntries(DIR* dir, bool atRoot, TFolderScan& scan) {
    const size_t ceiling = std::max<size_t>(1, g_ceiling.load());
    std::vector<TItem>& items = scan.Items;
    std::unordered_set<std::u16string> undecodable;
    while (const dirent* entry = readdir(dir)) {
        std::u16string name = Utf8ToWide(entry->d_name);
        int64_t size = 0;
        if (IsUnlistedName(name, atRoot) || !ListedSize(dirfd(dir), entry->d_name, size)) continue;
        if (!DecodedUniquely(name) && !undecodable.insert(name).second) continue;
        items.push_back(TItem{std::move(name), size});
        // Cut back now and then, so that a huge folder holds at most twice
        // the ceiling while it is read.
        if (items.size() >= 2 * ceiling) scan.Truncated |= KeepFirst(items, ceiling);
    }
    scan.Truncated |= KeepFirst(items, ceiling);
    std::sort(items.begin(), items.end(), ListedBefore);
    items.shrink_to_fit();
    for (const TItem& item : items)
        scan.Bytes += ItemBytes(item);
}

}  // namespace

TKnownDir::TKnownDir(std::u16string rootFolder, std::u16string relativePath)
    : Key(rootFolder + relativePath),
      RootFolder(std::move(rootFolder)),
      RelativePath(std::move(relativePath)) {}

namespace {

// The folders listed lately, most recently used first, with an index by key.
// Touched inside HookLock only; never freed, so a connection thread that
// outlives the program's end still finds it intact.
struct TKnownDirCache {
    std::list<std::unique_ptr<TKnownDir>> Order;
    std::unordered_map<std::u16string, std::list<std::unique_ptr<TKnownDir>>::iterator> Index;
};

TKnownDirCache& Cache() {
    static auto* cache = new TKnownDirCache;
    return *cache;
}

size_t EntriesOf(const TKnownDir& d) {
    return d.Entries ? d.Entries->Count() : 0;
}

// Drops the least recently used folders (never keep) until both bounds hold;
// into retired when given, to be freed by the caller.
void TrimCache(const TKnownDir* keep, std::vector<std::unique_ptr<TKnownDir>>* retired = nullptr) {
    TKnownDirCache& cache = Cache();
    size_t bytes = KnownDirBytes();
    const size_t budget = g_budget.load();
    auto victim = cache.Order.end();
    while (cache.Order.size() > kMaxKnownDirs || bytes > budget) {
        if (victim == cache.Order.begin()) return;
        --victim;
        if (victim->get() == keep) continue;
        bytes -= (*victim)->Bytes;
        cache.Index.erase((*victim)->Key);
        if (retired) retired->push_back(std::move(*victim));
        victim = cache.Order.erase(victim);
    }
}

}  // namespace

size_t KnownDirCount() {
    return Cache().Order.size();
}

size_t KnownDirEntryCount() {
    size_t entries = 0;
    for (const auto& d : Cache().Order)
        entries += EntriesOf(*d);
    return entries;
}

size_t KnownDirBytes() {
    size_t bytes = 0;
    for (const auto& d : Cache().Order)
        bytes += d->Bytes;
    return bytes;
}

size_t ListingCeiling() {
    return g_ceiling.load();
}

void SetListingCeiling(size_t entries) {
    g_ceiling = entries;
}

void SetKnownDirBudget(size_t bytes) {
    g_budget = bytes;
}

TKnownDir* FindKnownDir(const std::u16string& rootFolder, const std::u16string& relativePath,
                        bool* shortage) {
    TKnownDirCache& cache = Cache();
    if (auto found = cache.Index.find(rootFolder + relativePath); found != cache.Index.end()) {
        cache.Order.splice(cache.Order.begin(), cache.Order, found->second);
        return found->second->get();
    }
    const std::u16string folder = JoinRootPath(rootFolder, relativePath);
    if (!FolderExists(folder)) return nullptr;
    auto d = std::make_unique<TKnownDir>(rootFolder, relativePath);
    // Read once for the folder's time in the cache: a read that failed for
    // lack of resources must not leave it without its description.
    if (!d->FileInfo.LoadFromFile(folder + std::u16string(kFileInfoName)) &&
        IsResourceShortage(errno)) {
        if (shortage) *shortage = true;
        return nullptr;
    }
    TKnownDir* result = d.get();
    cache.Order.push_front(std::move(d));
    cache.Index.emplace(result->Key, cache.Order.begin());
    TrimCache(result);
    return result;
}

bool EntriesFresh(const TKnownDir& d) {
    const double age = NowDateTime() - d.ScanTime;
    return d.Entries && age >= 0 && age <= kEntriesFreshDays;
}

bool RefreshEntries(TKnownDir& d) {
    return EntriesFresh(d) || ScanDirectory(d);
}

TFolderScan ScanFolder(const std::u16string& rootFolder, const std::u16string& relativePath) {
    TFolderScan scan;
    TDirHandle dir(opendir(FsPath(JoinRootPath(rootFolder, relativePath)).c_str()));
    if (!dir) {
        scan.Error = errno;
        return scan;
    }
    ReadEntries(dir.get(), relativePath.empty(), scan);
    scan.Read = true;
    return scan;
}

bool InstallScan(TKnownDir& d, TFolderScan& scan) {
    if (!d.Entries) {
        d.Entries = std::make_unique<TWStringList>();
        d.Entries->SetCaseSensitive(true);
        d.Entries->SetSorted(true);
    }
    d.Entries->SwapOrdered(scan.Items);
    d.Truncated = scan.Truncated;
    d.Bytes = scan.Bytes;
    if (!scan.Read) {
        errno = scan.Error;
        return false;
    }
    d.ScanTime = NowDateTime();
    TrimCache(&d, &scan.Retired);
    return true;
}

bool ScanDirectory(TKnownDir& d) {
    TFolderScan scan = ScanFolder(d.RootFolder, d.RelativePath);
    return InstallScan(d, scan);
}

}  // namespace palvex
