#pragma once
// Finished thumbnails kept in memory, so that the same picture shown again
// (another visitor, the next visit) is not decoded again. An entry belongs
// to one state of one file: a file written or replaced since has another
// key and never meets the old thumbnail.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "capture/Thumbnail.h"

namespace palvex {

// Bounds of the program's cache: the least recently used go first.
inline constexpr size_t kThumbnailCacheBytes = 64 * 1024 * 1024;
inline constexpr size_t kThumbnailCacheEntries = 8192;

// A file as it is now and the edge asked of it.
struct TThumbnailKey {
    std::u16string Path;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;  // status change: a replaced file with copied times differs here
    long long ServedSize = 0;
    int Edge = 0;

    bool operator==(const TThumbnailKey&) const = default;
};

// The key of the file at path as it is now; nothing when it cannot be read.
std::optional<TThumbnailKey> ThumbnailKeyOf(const std::u16string& path, long long servedSize,
                                            int edge);

// What the thumbnail of one key turned out to be.
struct TThumbnail {
    TThumbnailOutcome Outcome = TThumbnailOutcome::ServeFile;
    std::string Jpeg;  // only for Jpeg
};

class TThumbnailCache {
  public:
    TThumbnailCache(size_t maxBytes, size_t maxEntries);
    TThumbnailCache(const TThumbnailCache&) = delete;
    TThumbnailCache& operator=(const TThumbnailCache&) = delete;

    // The thumbnail of key, now the most recently used; nullptr when absent.
    std::shared_ptr<const TThumbnail> Find(const TThumbnailKey& key);
    // Keeps it (replacing one of the same key), then drops the least recently
    // used until both bounds hold; one larger than the whole budget is not kept.
    void Store(const TThumbnailKey& key, std::shared_ptr<const TThumbnail> thumbnail);
    void Clear();
    size_t Bytes() const;
    size_t Count() const;

  private:
    struct THash {
        size_t operator()(const TThumbnailKey& key) const;
    };
    struct TEntry {
        TThumbnailKey Key;
        std::shared_ptr<const TThumbnail> Thumbnail;
        size_t Bytes = 0;
    };
    using TOrder = std::list<TEntry>;

    void Drop(TOrder::iterator entry);

    const size_t maxBytes_;
    const size_t maxEntries_;
    mutable std::mutex lock_;
    TOrder order_;  // most recently used first
    std::unordered_map<TThumbnailKey, TOrder::iterator, THash> index_;
    size_t bytes_ = 0;
};

// The program's cache.
TThumbnailCache& ThumbnailCache();

}  // namespace palvex
