/*
 * Keeps finished thumbnails keyed by a file's identity and state as stat reports them, together
 * with the edge asked for. One mutex guards a most-recently-used list and a hash index into it,
 * and bytes_ sums the list's entry costs. Store evicts from the list's tail until both the byte
 * bound and the entry bound hold.
 */
#include "webapps/ThumbnailCache.h"

#include <sys/stat.h>

#include <functional>

#include "common/Paths.h"

namespace palvex {

namespace {

// Book-keeping of one entry beside its bytes: key, list and index nodes.
constexpr size_t kEntryOverheadBytes = 256;

int64_t Nanoseconds(const timespec& t) {
    // Example: tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

size_t EntryBytes(const TThumbnailKey& key, const TThumbnail& thumbnail) {
    // Example: a 10-character path and a 3000-byte JPEG cost 256 + 20 + 3000 = 3276 bytes.
    return kEntryOverheadBytes + key.Path.size() * sizeof(char16_t) + thumbnail.Jpeg.size();
}

}  // namespace

std::optional<TThumbnailKey> ThumbnailKeyOf(const std::u16string& path, long long servedSize,
                                            int edge) {
    struct stat st {};
    // When the file cannot be statted there is no key, and the caller decodes without caching.
    if (stat(FsPath(path).c_str(), &st) != 0) return std::nullopt;
    TThumbnailKey key;
    key.Path = path;
    key.Device = st.st_dev;
    key.Inode = st.st_ino;
    key.Size = st.st_size;
    key.ModifiedNs = Nanoseconds(st.st_mtim);
    key.ChangedNs = Nanoseconds(st.st_ctim);
    key.ServedSize = servedSize;
    key.Edge = edge;
    return key;
}

size_t TThumbnailCache::THash::operator()(const TThumbnailKey& key) const {
    size_t h = std::hash<std::u16string>()(key.Path);
    // Every field that operator== compares is folded in by multiply-then-xor, so keys that are
    // equal always hash alike.
    for (const uint64_t part :
         {key.Device, key.Inode, static_cast<uint64_t>(key.Size),
          static_cast<uint64_t>(key.ModifiedNs), static_cast<uint64_t>(key.ChangedNs),
          static_cast<uint64_t>(key.ServedSize), static_cast<uint64_t>(key.Edge)})
        h = h * 1099511628211u ^ std::hash<uint64_t>()(part);
    return h;
}

TThumbnailCache::TThumbnailCache(size_t maxBytes, size_t maxEntries)
    : maxBytes_(maxBytes), maxEntries_(maxEntries) {}

std::shared_ptr<const TThumbnail> TThumbnailCache::Find(const TThumbnailKey& key) {
    std::lock_guard hold(lock_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->Thumbnail;
}

void TThumbnailCache::Store(const TThumbnailKey& key, std::shared_ptr<const TThumbnail> thumbnail) {
    const size_t bytes = EntryBytes(key, *thumbnail);
    std::lock_guard hold(lock_);
    // The old entry is dropped even when the new one is too large to keep, so a stale thumbnail
    // never outlives a replacement.
    if (const auto found = index_.find(key); found != index_.end()) Drop(found->second);
    if (bytes > maxBytes_ || maxEntries_ == 0) return;
    order_.push_front(TEntry{key, std::move(thumbnail), bytes});
    index_.emplace(key, order_.begin());
    bytes_ += bytes;
    // The new entry sits at the front, so eviction from the tail stops before reaching it once it
    // alone fits both bounds.
    while (bytes_ > maxBytes_ || order_.size() > maxEntries_)
        Drop(std::prev(order_.end()));
}

void TThumbnailCache::Clear() {
    std::lock_guard hold(lock_);
    index_.clear();
    order_.clear();
    bytes_ = 0;
}

size_t TThumbnailCache::Bytes() const {
    std::lock_guard hold(lock_);
    return bytes_;
}

size_t TThumbnailCache::Count() const {
    std::lock_guard hold(lock_);
    return order_.size();
}

// Requires lock_ to be held. The index is erased first because entry->Key lives in the list node
// that order_.erase destroys.
void TThumbnailCache::Drop(TOrder::iterator entry) {
    bytes_ -= entry->Bytes;
    index_.erase(entry->Key);
    order_.erase(entry);
}

TThumbnailCache& ThumbnailCache() {
    // Never freed: a connection thread may still answer at the program's end.
    static auto* cache = new TThumbnailCache(kThumbnailCacheBytes, kThumbnailCacheEntries);
    return *cache;
}

}  // namespace palvex
