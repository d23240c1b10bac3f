// Thumbnails and folder readings through a real server: they run outside
// HookLock, so other requests are answered meanwhile; waits end with Abort
// and the stop; identical requests at once decode once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/BmpFormat.h"
#include "capture/ImageWriters.h"
#include "common/TextConv.h"
#include "server/StaticFiles.h"
#include "server/UnlockedWork.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "webapps/DirListing.h"
#include "webapps/ThumbnailAnswer.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;
using test::Exchange;
using ::testing::HasSubstr;

// g_entered counts calls into GatedMaker and g_made counts decodes that got past the gate; tests
// poll g_entered to learn that a request has reached the decode and is held there.
std::atomic<int> g_entered{0};
std::atomic<int> g_made{0};
// SetUp closes this gate and TearDown opens it, so no decode stays held while the server stops.
std::atomic<bool> g_open{true};

// Decodes only once the test opens the gate: a decode as slow as the test wants.
TThumbnailOutcome GatedMaker(const std::u16string& path, std::u16string_view tn, long long fileSize,
                             std::string& jpeg) {
    ++g_entered;
    // The result of the wait is ignored, so a gate never opened still lets the decode run after 20
    // seconds.
    test::WaitUntil([] { return g_open.load(); }, 20s);
    ++g_made;
    return MakeThumbnail(path, tn, fileSize, jpeg);
}

class UnlockedAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        g_entered = 0;
        g_made = 0;
        g_open = false;
        // Every thumbnail request in these tests goes through GatedMaker, so its decode is held
        // until the test sets g_open.
        ThumbnailMaker = GatedMaker;
        ThumbnailResponder = ThumbnailAnswer;
        const std::vector<uint8_t> bmp = EncodeBmp(testing::TestPicture(400, 300));
        dir.Write("big.bmp", std::string(bmp.begin(), bmp.end()));
        dir.Write("small.txt", "hello");
        server = &test::NewTestServer();
        server->ServerName = "morvi/1.3 (Win32)";
        server->IdleTimeout = 5;
        server->Root = AnsiToWide(dir.Path());
        server->ListingEnabled = true;
        server->DirectoryListing = std::make_shared<TDirectoryListing>();
        ASSERT_TRUE(
            StartServer(*server, test::FreePort(), true, DispatchRequest, nullptr, nullptr));
    }
    void TearDown() override {
        // The gate opens before StopServer so that a decode still held in GatedMaker can finish;
        // only then is MakeThumbnail put back for other tests.
        g_open = true;
        StopServer(*server);
        ThumbnailMaker = MakeThumbnail;
    }

    std::string Get(const std::string& target) {
        return Exchange(server->Port, "GET " + target + " HTTP/1.0\r\n\r\n");
    }
    std::future<std::string> GetLater(const std::string& target) {
        // Each request runs on its own thread, so the test can act while the answer is pending;
        // target is captured by copy.
        return std::async(std::launch::async, [this, target] { return Get(target); });
    }
    std::string Body(const std::string& answer) {
        std::string head, body;
        test::SplitAnswer(answer, head, body);
        return body;
    }
    std::string Thumbnail() {
        // Decodes directly with MakeThumbnail, past the gate and uncounted in g_made, giving the
        // bytes the server's answer must equal.
        std::string jpeg;
        MakeThumbnail(AnsiToWide(dir.Path() + "big.bmp"), u"100",
                      static_cast<long long>(dir.Read("big.bmp").size()), jpeg);
        return jpeg;
    }

    test::TempDir dir;
    THttpServer* server = nullptr;
};

TEST_F(UnlockedAnswers, OtherRequestsAreAnsweredWhileAThumbnailDecodes) {
    auto thumbnail = GetLater("/big.bmp?tn=100");
    // Once the thumbnail request is held inside GatedMaker, the next two requests are served while
    // that decode is still unfinished.
    ASSERT_TRUE(test::WaitUntil([] { return g_entered == 1; }, 10s));
    EXPECT_EQ(Body(Get("/small.txt")), "hello");
    EXPECT_THAT(Get("/"), HasSubstr(">small.txt</a>"));
    // No decode has finished yet, so the two answers above did not wait for it.
    EXPECT_EQ(g_made, 0);
    g_open = true;
    const std::string answer = thumbnail.get();
    EXPECT_THAT(answer, HasSubstr("HTTP/1.0 200 Ok\r\n"));
    EXPECT_THAT(answer, HasSubstr("\r\nContent-Type: image/jpeg\r\n"));
    EXPECT_THAT(answer, HasSubstr("\r\nLast-Modified: "));
    const std::string jpeg = Thumbnail();
    EXPECT_THAT(answer, HasSubstr("\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n"));
    EXPECT_EQ(Body(answer), jpeg);
}

TEST_F(UnlockedAnswers, AbortAndStopEndTheWaitForADecodeSlot) {
    // Every slot busy with other work.
    THttpServer other;
    other.Active = true;
    THttpServerThread holder{other, -1, 0};
    int taken = 0;
    // Takes every free decode slot for a connection of a separate server, so the thumbnail request
    // below has to wait for one; taken remembers how many to give back.
    while (DecodeSlots().Free() > 0 && DecodeSlots().Acquire(holder))
        ++taken;
    auto aborted = GetLater("/big.bmp?tn=100");
    ASSERT_TRUE(test::WaitUntil([] { return DecodeSlots().Waiting() == 1; }, 10s));
    // Aborting the connections ends that wait, and the test expects an empty exchange.
    detail::AbortAllConnections(*server);
    EXPECT_EQ(aborted.get(), "");
    auto stopped = GetLater("/big.bmp?tn=90");
    ASSERT_TRUE(test::WaitUntil([] { return DecodeSlots().Waiting() == 1; }, 10s));
    StopServer(*server);
    EXPECT_EQ(stopped.get(), "");
    EXPECT_EQ(DecodeSlots().Waiting(), 0);
    // Neither request ever reached GatedMaker, so both waits ended before any decode started.
    EXPECT_EQ(g_entered, 0);
    // Gives back the slots taken above so later tests find them free.
    for (int i = 0; i < taken; ++i)
        DecodeSlots().Release();
}

TEST_F(UnlockedAnswers, IdenticalRequestsAtOnceDecodeOnce) {
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(GetLater("/big.bmp?tn=100"));
    // One request decodes while the other three count as ThumbnailWaiters; the gate opens only
    // after all three wait, so the four answers share one decode.
    ASSERT_TRUE(test::WaitUntil([] { return g_entered == 1 && ThumbnailWaiters() == 3; }, 10s));
    g_open = true;
    const std::string jpeg = Thumbnail();
    for (auto& answer : answers)
        EXPECT_EQ(Body(answer.get()), jpeg);
    // The direct Thumbnail() call is not counted, so 1 here means a single gated decode.
    EXPECT_EQ(g_made, 1);
    // Another edge is another decode.
    EXPECT_NE(Body(Get("/big.bmp?tn=60")), jpeg);
    EXPECT_EQ(g_made, 2);
}

TEST_F(UnlockedAnswers, WaitForAThumbnailBeingMadeEndsWithAbort) {
    auto maker = GetLater("/big.bmp?tn=100");
    ASSERT_TRUE(test::WaitUntil([] { return g_entered == 1; }, 10s));
    auto waiter = GetLater("/big.bmp?tn=100");
    ASSERT_TRUE(test::WaitUntil([] { return ThumbnailWaiters() == 1; }, 10s));
    {
        // The waiter is the later connection.
        std::lock_guard lock(server->Connections->Lock);
        // The connection with the highest ConnectionNo is taken to be the waiter, since it was
        // started second; the lock keeps Items steady while scanning.
        THttpServerThread* last = nullptr;
        for (THttpServerThread* conn : server->Connections->Items)
            if (!last || conn->ConnectionNo > last->ConnectionNo) last = conn;
        last->Abort = true;
    }
    EXPECT_EQ(waiter.get(), "");
    // The aborted waiter no longer counts as waiting, and the maker's decode is left to finish.
    EXPECT_EQ(ThumbnailWaiters(), 0);
    g_open = true;
    EXPECT_EQ(Body(maker.get()), Thumbnail());
}

std::string Numbered(int i) {
    char name[24];
    // Six zero-padded digits keep names in number order: with first=2990 and fpp=10 the page holds
    // entries 2990 to 2999, f002989.txt to f002998.txt, and (2990 - 1) / 10 + 1 gives page 300.
    std::snprintf(name, sizeof name, "f%06d.txt", i);
    return name;
}

TEST_F(UnlockedAnswers, ColdFolderRequestedTwiceAtOnceIsListedWholeForBoth) {
    for (int i = 0; i < 3000; ++i)
        dir.Write("many/" + Numbered(i), "x");
    // Both requests hit a folder not yet read at once, and each must still get the full 3000
    // entries.
    auto a = GetLater("/many/?first=2990&fpp=10");
    auto b = GetLater("/many/?first=2990&fpp=10");
    for (auto* answer : {&a, &b}) {
        const std::string page = answer->get();
        EXPECT_THAT(page, HasSubstr(">f002989.txt</a>"));
        EXPECT_THAT(page, HasSubstr(">f002998.txt</a>"));
        EXPECT_THAT(page, HasSubstr("Page 300 of"));
    }
}

}  // namespace
}  // namespace palvex
