#pragma once
// Long work of a request handler (decoding pictures, reading large folders)
// runs on the connection's own thread after the handler returned, without
// HookLock, so that other connections' handlers do not wait for it. The
// handler still decides everything inside the lock and hands over only the
// work; its result fills the connection's answer fields before the head is
// built, so the answer bytes are the same as if the handler had done it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "server/BackgroundWork.h"
#include "server/ConnectionThreads.h"
#include "server/ServerThread.h"

namespace palvex {

using TUnlockedWork = std::function<void(THttpServerThread& conn)>;

// Hands work to the connection to run after its handler; false when the
// connection runs no work after its handler (a handler called on its own):
// then the caller does the work at once.
bool DeferWork(THttpServerThread& conn, TUnlockedWork work);
// Runs the request handler inside HookLock, then the work it handed over
// outside the lock.
void RunHandler(THook handler, THttpServerThread& conn);

// A count of slots for CPU-bound work, one per core by default: more
// decodes at once would only take turns on the cores and hold more memory.
class TWorkSlots {
  public:
    explicit TWorkSlots(int slots);
    TWorkSlots(const TWorkSlots&) = delete;
    TWorkSlots& operator=(const TWorkSlots&) = delete;

    // Takes a slot, waiting as long as all are taken; false (no slot taken)
    // when the connection was aborted or its server stopped meanwhile.
    bool Acquire(const THttpServerThread& conn);
    void Release();
    int Free() const;
    // Connections waiting for a slot.
    int Waiting() const;

  private:
    mutable std::mutex lock_;
    std::condition_variable freed_;
    int free_;
    std::atomic<int> waiting_{0};
};

// The slots of thumbnail decoding: one per core.
TWorkSlots& DecodeSlots();

// Holds a slot until it goes out of scope.
class TSlotHold {
  public:
    TSlotHold(TWorkSlots& slots, const THttpServerThread& conn)
        : slots_(slots), held_(slots.Acquire(conn)) {}
    ~TSlotHold() {
        if (held_) slots_.Release();
    }
    TSlotHold(const TSlotHold&) = delete;
    TSlotHold& operator=(const TSlotHold&) = delete;
    bool Held() const { return held_; }

  private:
    TWorkSlots& slots_;
    bool held_;
};

// Runs work in one of the slots, on a background thread of lowered
// priority; false (nothing run) when the connection stopped while it waited
// for a slot. The work counts as a wait of the connection thread: the
// slots, not the connection threads' count of awake ones, bound it, so that
// other threads keep taking new connections while every core decodes.
template <typename Work>
bool RunInSlot(TWorkSlots& slots, const THttpServerThread& conn, Work&& work) {
    const TSlotHold slot(slots, conn);
    if (!slot.Held()) return false;
    const TClientWait aside;
    RunInBackground([&] { work(); });
    return true;
}

// A one-time event other connections wait for: the end of a decode or scan
// that they would otherwise repeat.
class TLatch {
  public:
    void Open();
    // Waits until the latch is open; false when the connection was aborted
    // or its server stopped first.
    bool Wait(const THttpServerThread& conn);
    // Connections waiting for it.
    int Waiting() const;

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
    std::atomic<int> waiting_{0};
};

}  // namespace palvex
