#pragma once
// The per-folder cache of the directory listings: each listed folder's
// entries and its description document, bounded in folders and entries.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/WStringList.h"
#include "webapps/FileInfoXml.h"

namespace palvex {

// Limits of the folder scan and its cache. A folder lists every entry up to
// the ceiling; beyond it the first ones in name order (ListingCeiling).
inline constexpr size_t kMaxListedEntries = 1000000;
inline constexpr size_t kMaxListedNameChars = 250;
inline constexpr double kEntriesFreshDays = 30.0 / 86400.0;
// Bounds of the folder cache. Symbolic link loops make endless distinct
// folder paths, so the cache keeps the most recently listed folders only,
// and only as many entries as fit the memory budget; a folder pushed out is
// scanned again on its next request. The folder being listed always stays,
// however large.
inline constexpr size_t kMaxKnownDirs = 256;
inline constexpr size_t kKnownDirBytes = 256 * 1024 * 1024;

// One folder that has been listed: its description document, read once, and
// its entries, rescanned when older than kEntriesFreshDays.
class TKnownDir {
  public:
    TKnownDir(std::u16string rootFolder, std::u16string relativePath);
    TKnownDir(const TKnownDir&) = delete;
    TKnownDir& operator=(const TKnownDir&) = delete;

    std::u16string Key;           // RootFolder + RelativePath, compared exactly
    std::u16string RootFolder;    // ends with "/"
    std::u16string RelativePath;  // backslash form, ends with "\", empty for the root
    TMorviXmlFile FileInfo;       // empty when the folder has no ".FileInfo"
    // Name and size of every listed entry (0 for folders); created on the first scan.
    std::unique_ptr<TWStringList> Entries;
    double ScanTime = 0;  // date-time (UTC, so clock shifts of DST do not matter) of the last scan
    bool Truncated = false;  // the folder held more entries than the ceiling
    size_t Bytes = 0;        // memory of Entries, as the cache budget counts it
};

// One reading of a folder, made without any lock and installed into its
// TKnownDir afterwards (inside HookLock). After the install it holds what
// the reading replaced: the old entries in Items and the folders pushed out
// of the cache in Retired. Freeing a million entries takes milliseconds, so
// the caller lets it go after HookLock.
struct TFolderScan {
    bool Read = false;                       // false: the folder could not be read
    int Error = 0;                           // errno when not read
    std::vector<TWStringList::TItem> Items;  // in list order
    bool Truncated = false;
    size_t Bytes = 0;
    std::vector<std::unique_ptr<TKnownDir>> Retired;
};

// The cached folder for root + relativePath, created (and its ".FileInfo" read)
// when not cached; nullptr when that folder does not exist, or when its
// ".FileInfo" could not be read for lack of descriptors or memory (then
// shortage is set, and nothing is cached). Marks it as the
// most recently used; the pointer stays valid until the next FindKnownDir or
// RefreshEntries call, which may push other folders out of the cache.
TKnownDir* FindKnownDir(const std::u16string& rootFolder, const std::u16string& relativePath,
                        bool* shortage = nullptr);
// True when the entries are younger than kEntriesFreshDays.
bool EntriesFresh(const TKnownDir& d);
// Rescans the folder unless its entries are fresh, then trims the cache to
// its bounds (never dropping d). False when the scan failed (errno tells why).
bool RefreshEntries(TKnownDir& d);
// Folders, entries and entry memory held by the cache.
size_t KnownDirCount();
size_t KnownDirEntryCount();
size_t KnownDirBytes();
// Reads the folder's listable entries into Entries: no hidden names, no
// description or access files, no empty files, at most the ceiling (the
// first ones in list order). False (entries empty, ScanTime unchanged, errno
// set) when the folder cannot be read.
bool ScanDirectory(TKnownDir& d);
// The reading of ScanDirectory on its own: touches nothing shared, so it runs
// outside HookLock.
TFolderScan ScanFolder(const std::u16string& rootFolder, const std::u16string& relativePath);
// Swaps a reading into d and trims the cache, leaving what it replaced in
// scan; false (errno set) when the reading failed.
bool InstallScan(TKnownDir& d, TFolderScan& scan);

// True for entries that never appear in a listing: hidden names, the
// description and access files, names beyond kMaxListedNameChars, "." (and
// ".." at the root).
bool IsUnlistedName(std::u16string_view name, bool atRoot);

// The ceiling of listed entries a folder (kMaxListedEntries) and the budget
// of the whole cache (kKnownDirBytes); tests lower them.
size_t ListingCeiling();
void SetListingCeiling(size_t entries);
void SetKnownDirBudget(size_t bytes);

}  // namespace palvex
