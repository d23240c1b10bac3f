#include "server/UnlockedWork.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/ConnectionThreads.h"

namespace palvex {

namespace {

// Abort and the stop are flags without a wake-up of their own: a waiting
// connection looks at them this often.
constexpr auto kStopCheckSlice = std::chrono::milliseconds(50);

// Waits on cv until take() succeeds (called under lock); false when the
// connection stopped first. The thread counts as asleep while it waits, so
// another one takes new connections meanwhile.
template <typename Take>
bool WaitUnlessStopped(std::mutex& lock, std::condition_variable& cv, const THttpServerThread& conn,
                       std::atomic<int>& waiting, Take take) {
    {
        std::lock_guard hold(lock);
        if (take()) return true;
    }
    const TClientWait asleep;
    ++waiting;
    std::unique_lock hold(lock);
    bool taken = false;
    while (!(taken = take()) && !ConnectionStopped(conn))
        cv.wait_for(hold, kStopCheckSlice);
    --waiting;
    return taken;
}

}  // namespace

bool DeferWork(THttpServerThread& conn, TUnlockedWork work) {
    if (!conn.MayDeferWork || conn.UnlockedWork) return false;
    conn.UnlockedWork = std::move(work);
    return true;
}

void RunHandler(THook handler, THttpServerThread& conn) {
    conn.MayDeferWork = true;
    CallHook(handler, conn);
    conn.MayDeferWork = false;
    if (!conn.UnlockedWork) return;
    const TUnlockedWork work = std::move(conn.UnlockedWork);
    conn.UnlockedWork = nullptr;
    work(conn);
}

TWorkSlots::TWorkSlots(int slots) : free_(std::max(1, slots)) {}

bool TWorkSlots::Acquire(const THttpServerThread& conn) {
    return WaitUnlessStopped(lock_, freed_, conn, waiting_, [this] {
        if (free_ == 0) return false;
        --free_;
        return true;
    });
}

void TWorkSlots::Release() {
    {
        std::lock_guard hold(lock_);
        ++free_;
    }
    freed_.notify_one();
}

int TWorkSlots::Free() const {
    std::lock_guard hold(lock_);
    return free_;
}

int TWorkSlots::Waiting() const {
    return waiting_.load();
}

TWorkSlots& DecodeSlots() {
    static auto* slots = new TWorkSlots(static_cast<int>(std::thread::hardware_concurrency()));
    return *slots;
}

void TLatch::Open() {
    {
        std::lock_guard hold(lock_);
        open_ = true;
    }
    opened_.notify_all();
}

int TLatch::Waiting() const {
    return waiting_.load();
}

bool TLatch::Wait(const THttpServerThread& conn) {
    return WaitUnlessStopped(lock_, opened_, conn, waiting_, [this] { return open_; });
}

}  // namespace palvex
