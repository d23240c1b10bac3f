// Work handed over by a handler, the slots of decoding and the latch other
// connections wait on.

#include "server/UnlockedWork.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "common/Codecs.h"
#include "support/TestServer.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;

struct Conn {
    Conn() { server.Active = true; }
    THttpServer server;
    THttpServerThread conn{server, -1, ParseIPv4("127.0.0.1")};
};

// True when another thread can take HookLock right now.
bool HookLockFree() {
    return std::async(std::launch::async,
                      [] {
                          if (!HookLock.try_lock()) return false;
                          HookLock.unlock();
                          return true;
                      })
        .get();
}

std::vector<std::string> g_steps;

void HandOverWork(THttpServerThread& conn) {
    g_steps.push_back(HookLockFree() ? "handler without lock" : "handler");
    EXPECT_TRUE(DeferWork(conn, [](THttpServerThread&) {
        g_steps.push_back(HookLockFree() ? "work without lock" : "work");
    }));
    // One piece of work a handler; a second is done by the caller at once.
    EXPECT_FALSE(DeferWork(conn, [](THttpServerThread&) { g_steps.push_back("second"); }));
}

TEST(UnlockedWork, HandedOverWorkRunsAfterTheHandlerWithoutHookLock) {
    Conn c;
    g_steps.clear();
    RunHandler(HandOverWork, c.conn);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"handler", "work without lock"}));
    EXPECT_FALSE(c.conn.UnlockedWork);
    // Outside RunHandler nothing is handed over.
    EXPECT_FALSE(DeferWork(c.conn, [](THttpServerThread&) {}));
}

TEST(UnlockedWork, SlotsAreBoundedAndAFreedOneWakesAWaiter) {
    TWorkSlots slots(2);
    Conn a, b, c;
    ASSERT_TRUE(slots.Acquire(a.conn));
    ASSERT_TRUE(slots.Acquire(b.conn));
    EXPECT_EQ(slots.Free(), 0);
    auto third = std::async(std::launch::async, [&] { return slots.Acquire(c.conn); });
    ASSERT_TRUE(test::WaitUntil([&] { return slots.Waiting() == 1; }, 10s));
    slots.Release();
    EXPECT_TRUE(third.get());
    EXPECT_EQ(slots.Free(), 0);
    EXPECT_EQ(slots.Waiting(), 0);
}

TEST(UnlockedWork, AbortOrStopEndsTheWaitForASlot) {
    TWorkSlots slots(1);
    Conn holder, aborted, stopped;
    ASSERT_TRUE(slots.Acquire(holder.conn));
    auto first = std::async(std::launch::async, [&] { return slots.Acquire(aborted.conn); });
    ASSERT_TRUE(test::WaitUntil([&] { return slots.Waiting() == 1; }, 10s));
    aborted.conn.Abort = true;
    EXPECT_FALSE(first.get());
    auto second = std::async(std::launch::async, [&] { return slots.Acquire(stopped.conn); });
    ASSERT_TRUE(test::WaitUntil([&] { return slots.Waiting() == 1; }, 10s));
    stopped.server.Active = false;
    EXPECT_FALSE(second.get());
    // Neither took the slot.
    slots.Release();
    EXPECT_EQ(slots.Free(), 1);
}

TEST(UnlockedWork, LatchReleasesAllWaitersOnceOpen) {
    TLatch latch;
    Conn a, b, aborted;
    auto first = std::async(std::launch::async, [&] { return latch.Wait(a.conn); });
    auto second = std::async(std::launch::async, [&] { return latch.Wait(b.conn); });
    auto third = std::async(std::launch::async, [&] { return latch.Wait(aborted.conn); });
    ASSERT_TRUE(test::WaitUntil([&] { return latch.Waiting() == 3; }, 10s));
    aborted.conn.Abort = true;
    EXPECT_FALSE(third.get());
    latch.Open();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // Open stays open.
    EXPECT_TRUE(latch.Wait(aborted.conn));
}

// Two jobs at once run on two threads (each waits until the other started),
// below the normal priority; a failure reaches the caller; jobs one after
// the other reuse the threads there are.
TEST(UnlockedWork, BackgroundJobsRunInParallelAtLowPriorityOnReusedThreads) {
    std::atomic<int> started{0};
    std::atomic<int> nice{0};
    const auto job = [&] {
        ++started;
        test::WaitUntil([&] { return started.load() == 2; }, 10s);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    auto first = std::async(std::launch::async, [&] { RunInBackground(job); });
    RunInBackground(job);
    first.get();
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(nice.load(), kBackgroundNice);
    const int threads = BackgroundThreads();
    EXPECT_GE(threads, 2);
    for (int i = 0; i < 50; ++i)
        RunInBackground([] {});
    EXPECT_EQ(BackgroundThreads(), threads);
    EXPECT_THROW(RunInBackground([] { throw std::runtime_error("decoder"); }), std::runtime_error);
}

}  // namespace
}  // namespace palvex
