#include "webapps/ThumbnailAnswer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "server/BuiltinImages.h"
#include "server/UnlockedWork.h"
#include "webapps/ThumbnailCache.h"

namespace palvex {

TThumbnailMaker ThumbnailMaker = MakeThumbnail;

namespace {

using TThumbnailPtr = std::shared_ptr<const TThumbnail>;

std::atomic<int> g_waiters{0};

// Thumbnails being made right now: whoever asks for one of them waits for
// it instead of decoding the same picture again.
class TFlights {
  public:
    // The latch of the making of key; leader is set when the caller is to
    // make it (and then to Land it).
    std::shared_ptr<TLatch> Join(const TThumbnailKey& key, bool& leader) {
        std::lock_guard hold(lock_);
        auto& latch = running_[key];
        leader = !latch;
        if (leader) latch = std::make_shared<TLatch>();
        return latch;
    }
    void Land(const TThumbnailKey& key) {
        std::shared_ptr<TLatch> latch;
        {
            std::lock_guard hold(lock_);
            const auto found = running_.find(key);
            latch = std::move(found->second);
            running_.erase(found);
        }
        latch->Open();
    }

  private:
    struct THash {
        size_t operator()(const TThumbnailKey& key) const {
            return std::hash<std::u16string>()(key.Path) ^ static_cast<size_t>(key.ModifiedNs);
        }
    };
    std::mutex lock_;
    std::unordered_map<TThumbnailKey, std::shared_ptr<TLatch>, THash> running_;
};

TFlights& Flights() {
    static auto* flights = new TFlights;
    return *flights;
}

// Decodes in a slot; nullptr when the connection stopped while waiting.
TThumbnailPtr Make(const THttpServerThread& conn, const std::u16string& path,
                   const std::u16string& tnText, uint64_t fileSize) {
    auto made = std::make_shared<TThumbnail>();
    const bool ran = RunInSlot(DecodeSlots(), conn, [&] {
        made->Outcome = ThumbnailMaker(path, tnText, fileSize, made->Jpeg);
    });
    return ran ? made : nullptr;
}

// From the cache, from another connection making it, or made here; nullptr
// when the connection stopped while waiting.
TThumbnailPtr Obtain(const THttpServerThread& conn, const TThumbnailKey& key,
                     const std::u16string& tnText, uint64_t fileSize) {
    for (;;) {
        if (TThumbnailPtr hit = ThumbnailCache().Find(key)) return hit;
        bool leader = false;
        const std::shared_ptr<TLatch> latch = Flights().Join(key, leader);
        if (!leader) {
            ++g_waiters;
            const bool landed = latch->Wait(conn);
            --g_waiters;
            if (!landed) return nullptr;
            continue;  // usually a hit now; if not kept, made here
        }
        TThumbnailPtr made = Make(conn, key.Path, tnText, fileSize);
        // A file changed while it was decoded may have given the new picture
        // under the old key: not kept.
        if (made && ThumbnailKeyOf(key.Path, key.ServedSize, key.Edge) == key)
            ThumbnailCache().Store(key, made);
        Flights().Land(key);
        return made;
    }
}

bool Answer(THttpServerThread& conn, const TThumbnail& thumbnail) {
    switch (thumbnail.Outcome) {
        case TThumbnailOutcome::ServeFile:
            return false;
        case TThumbnailOutcome::BlankGif:
            conn.LastModified.clear();
            SendBlankGif(conn);
            return true;
        case TThumbnailOutcome::Jpeg:
            conn.Status = rsOk;
            conn.ContentType = "image/jpeg";
            conn.ResponseBody = thumbnail.Jpeg;
            return true;
    }
    return false;
}

}  // namespace

bool ThumbnailAnswer(THttpServerThread& conn, const std::u16string& fullName,
                     const std::u16string& tnText, uint64_t fileSize) {
    const int edge = ThumbnailEdge(tnText);
    if (edge <= 0) return false;
    const std::optional<TThumbnailKey> key =
        ThumbnailKeyOf(fullName, fileSize, std::max(edge, kMinThumbnailEdge));
    const TThumbnailPtr thumbnail =
        key ? Obtain(conn, *key, tnText, fileSize) : Make(conn, fullName, tnText, fileSize);
    if (!thumbnail) {
        conn.Abort = true;
        return true;
    }
    return Answer(conn, *thumbnail);
}

int ThumbnailWaiters() {
    return g_waiters.load();
}

}  // namespace palvex
