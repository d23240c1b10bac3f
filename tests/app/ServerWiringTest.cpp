// The configured server with no front end attached: what the settings say
// (speed limit, IP filter, root, listing) acts by itself, and the setters
// change the running server at once.

#include "app/ServerWiring.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <mutex>

#include "common/TextConv.h"
#include "config/Settings.h"
#include "server/DirectoryListingBase.h"
#include "server/LogBuffer.h"
#include "server/ServerThread.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "webapps/Chat.h"
#include "webapps/ChatStore.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;

// The tests expect more than 1.5 seconds with a 4 KB per second limit and under 1.0 second without
// one, so the body has to be large enough for the limit to push its sending past the first bound.
constexpr size_t kBodyBytes = 3 * 4096;  // three blocks at 4 KiB/s: two seconds

// The settings and the server are globals shared by every test here. SetUp rewrites the port, root
// and listing flag before each test, and TearDown stops the server so the next Start begins from
// those values.
class ServerWiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // big.txt is the file every throttling test fetches; the measured seconds mean something
        // only because of its size.
        root_.Write("big.txt", std::string(kBodyBytes, 'b'));
        TServerSettings& s = GlobalSettings();
        // Each test gets its own free port, because the settings object outlives the server that
        // the previous test stopped.
        s.Port = test::FreePort();
        // TempDir::Path ends with a slash, which the root test relies on when it drops that slash
        // before calling SetRootFolder.
        s.Root = AnsiToWide(root_.Path());
        s.Listing = true;
        // BindAddress is set on the server object, not in the settings, so it holds across
        // StartConfiguredServer and keeps the listener on loopback, where Exchange connects.
        GlobalServer().BindAddress = "127.0.0.1";
    }
    // This runs even after a failed assertion, so no test leaves a server listening for the next
    // one.
    void TearDown() override { StopConfiguredServer(); }

    void Start() { ASSERT_TRUE(StartConfiguredServer(false)); }
    // The answer to a GET of path and the seconds it took.
    std::string Get(std::string_view path, double* seconds = nullptr) {
        // The clock starts before connecting. The HTTP/1.0 exchange ends only when the server
        // closes, so seconds covers the request and the whole throttled body.
        const auto start = std::chrono::steady_clock::now();
        std::string answer =
            test::Exchange(GlobalServer().Port, "GET " + std::string(path) + " HTTP/1.0\r\n\r\n");
        if (seconds)
            *seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return answer;
    }

    test::TempDir root_;
};

TEST_F(ServerWiringTest, LimitSettingThrottlesWithoutFrontEnd) {
    GlobalSettings().Limit = "Request:4KBps";
    Start();
    double seconds = 0;
    EXPECT_TRUE(Get("/big.txt", &seconds).ends_with(std::string(kBodyBytes, 'b')));
    // The 1.5-second bound shows the 4 KB per second limit was applied to this answer.
    EXPECT_GT(seconds, 1.5);
    EXPECT_EQ(CurrentSpeedLimit(), 2);

    // Chosen while running, so never written back to the settings.
    SetSpeedLimit(0);
    // SetSpeedLimit changes only the running server; the settings keep the text that was loaded.
    EXPECT_EQ(GlobalSettings().Limit, "Request:4KBps");
    EXPECT_TRUE(Get("/big.txt", &seconds).ends_with(std::string(kBodyBytes, 'b')));
    // Limit 0 means no throttling: the same body now arrives in under a second.
    EXPECT_LT(seconds, 1.0);
}

// The window's choice outlives restarts and reloads; the setting stays as written.
TEST_F(ServerWiringTest, ChosenLimitHoldsForTheRun) {
    GlobalSettings().Limit = "Request:4KBps";
    Start();
    ChooseSpeedLimit(1);
    EXPECT_EQ(CurrentSpeedLimit(), 1);
    StopConfiguredServer();
    Start();
    EXPECT_EQ(CurrentSpeedLimit(), 1);
    // Write returns the full path of the file it created, which LoadConfiguration then reads.
    const std::string ini = root_.Write("limit.ini", "Limit=Request:4KBps\r\n");
    EXPECT_TRUE(LoadConfiguration(ini));
    EXPECT_EQ(CurrentSpeedLimit(), 1);
    EXPECT_EQ(GlobalSettings().Limit, "Request:4KBps");
    ChooseSpeedLimit(std::nullopt);
    StopConfiguredServer();
    Start();
    EXPECT_EQ(CurrentSpeedLimit(), 2);
}

// A new limit is for answers that start later; one under way keeps its own.
TEST_F(ServerWiringTest, RunningAnswersKeepTheirLimit) {
    GlobalSettings().Limit = "Request:4KBps";
    Start();
    // This request is sent on a raw socket before the limit changes, so its answer starts under
    // limit 2.
    const int s = test::Connect(GlobalServer().Port);
    ASSERT_TRUE(test::SendAll(s, "GET /big.txt HTTP/1.0\r\n\r\n"));
    // The pause lets the server begin the throttled answer before SetSpeedLimit(0). Without it,
    // the first request could start after the change and run unthrottled.
    std::this_thread::sleep_for(300ms);
    SetSpeedLimit(0);
    double seconds = 0;
    // A request started after the change runs without a limit.
    EXPECT_TRUE(Get("/big.txt", &seconds).ends_with(std::string(kBodyBytes, 'b')));
    EXPECT_LT(seconds, 1.0);
    const auto start = std::chrono::steady_clock::now();
    // Reading the rest of the first answer still takes over a second, so the answer that was
    // already under way kept limit 2.
    EXPECT_TRUE(test::ReadAll(s).ends_with(std::string(kBodyBytes, 'b')));
    EXPECT_GT(std::chrono::steady_clock::now() - start, 1000ms);
    close(s);
}

TEST_F(ServerWiringTest, IpFilterSettingActsWithoutFrontEnd) {
    // The block range covers all of 127/8, so the server drops the loopback connection and
    // Exchange returns an empty answer.
    GlobalSettings().IPFilter = "block:127.0.0.0-127.255.255.255";
    Start();
    EXPECT_EQ(Get("/big.txt"), "");
    // A rem entry removes the range, and ReloadConfiguration applies the changed setting to the
    // running server without a restart.
    GlobalSettings().IPFilter = "rem:127.0.0.0-127.255.255.255";
    ReloadConfiguration();
    EXPECT_TRUE(Get("/big.txt").starts_with("HTTP/1.0 200 Ok\r\n"));
}

TEST_F(ServerWiringTest, RootAndListingSettersActOnTheNextRequest) {
    Start();
    EXPECT_NE(Get("/").find("big.txt"), std::string::npos);
    SetListingEnabled(false);
    EXPECT_TRUE(Get("/").starts_with("HTTP/1.0 403"));
    EXPECT_FALSE(GlobalSettings().Listing);

    test::TempDir other;
    other.Write("other.txt", "elsewhere");
    std::string folder = other.Path();
    folder.pop_back();  // the setter adds the slash
    SetRootFolder(AnsiToWide(folder));
    // The stored root ends with the slash that the setter appended.
    EXPECT_EQ(GlobalSettings().Root, AnsiToWide(other.Path()));
    EXPECT_TRUE(Get("/other.txt").ends_with("\r\n\r\nelsewhere"));
    // The old root's file is no longer reachable, so the change applies to the very next request.
    EXPECT_TRUE(Get("/big.txt").starts_with("HTTP/1.0 404"));
}

TEST_F(ServerWiringTest, LoadedConfigurationReachesTheRunningServer) {
    Start();
    const std::string ini = root_.Write("other.ini", "Listing=0\r\nLimit=Request:1KBps\r\n");
    // A missing file makes LoadConfiguration return false and leaves the settings as they were:
    // Listing is still true.
    EXPECT_FALSE(LoadConfiguration(root_.Path() + "missing.ini"));
    EXPECT_TRUE(GlobalSettings().Listing);
    EXPECT_TRUE(LoadConfiguration(ini));
    EXPECT_TRUE(Get("/").starts_with("HTTP/1.0 403"));
    // "Request:1KBps" gives speed limit 1, next to 2 for "Request:4KBps".
    EXPECT_EQ(CurrentSpeedLimit(), 1);
}

// The observer sees each logged answer after the limit is in place.
// HEAD asks for the head of an answer and changes nothing, whatever body it
// carries; the same body in a POST is a message.
TEST_F(ServerWiringTest, HeadWithABodyPostsNoChatMessage) {
    const test::TempDir logs;
    Start();
    SetChatLogFolder(logs.Path());  // after the start, which names the program's folder
    // The store is emptied first so that the empty check after HEAD sees only this test's
    // messages.
    DeleteChatMessages();
    const std::string body = "nick=Eve&txt=sneaked+in";
    // The same form body, 23 bytes here, goes out under either method, and Content-Length is taken
    // from its size.
    const auto send = [&](std::string_view method) {
        return test::Exchange(GlobalServer().Port,
                              std::string(method) +
                                  " /*chat/post.html HTTP/1.0\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    EXPECT_TRUE(send("HEAD").starts_with("HTTP/1.0 200"));
    {
        // HookLock is held while reading the store, which the server's threads write.
        std::lock_guard lock(HookLock);
        EXPECT_TRUE(ChatStore().Messages.empty());
    }
    EXPECT_TRUE(send("POST").starts_with("HTTP/1.0 200"));
    {
        std::lock_guard lock(HookLock);
        ASSERT_EQ(ChatStore().Messages.size(), 1u);
        // The '+' in the form text is stored as a space, and the text is kept as a UTF-16 string.
        EXPECT_EQ(ChatStore().Messages[0].Text, u"sneaked in");
    }
    DeleteChatMessages();
}

TEST_F(ServerWiringTest, ObserverSeesAnswersWithTheirLimit) {
    // These are static so that the capture-less lambda can reach them.
    static int observed = 0;
    static uint8_t limitSeen = 0;
    GlobalSettings().Limit = "Request:4KBps";
    SetRequestObserver([](THttpServerThread& conn) {
        ++observed;
        limitSeen = conn.SpeedLimit;
    });
    Start();
    // Only the first request is observed; after SetRequestObserver(nullptr), the second one is not
    // counted. limitSeen equal to 2 shows the connection already carried the 4 KB per second limit
    // when the observer ran.
    Get("/");
    SetRequestObserver(nullptr);
    Get("/");
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(limitSeen, 2);
}

// The index name is trimmed of blanks. It falls back to index.html when it is empty, holds a slash
// or a backslash (so any path such as "../"), or holds a line break.
TEST(ApplyListingValues, IndexNameFallsBackToTheDefaultUnlessPlain) {
    const std::pair<const char*, const char*> cases[] = {
        {" start.htm ", "start.htm"},       {"", "index.html"},
        {"../../etc/passwd", "index.html"}, {"sub/x.htm", "index.html"},
        {"a\\b.htm", "index.html"},         {"a\nb", "index.html"},
    };
    for (const auto& [typed, used] : cases) {
        ApplyListingValues({typed, "", "", ""});
        // The lock is taken inside each pass, only around reading GlobalServer.
        std::lock_guard lock(HookLock);
        EXPECT_EQ(GlobalServer().IndexName, used) << typed;
    }
}

// The background path is turned into a URL: the backslash becomes a slash, a leading slash is
// added, and the space is encoded as '+', so "img\\mein bild.jpg" becomes "/img/mein+bild.jpg".
TEST(ApplyListingValues, GeneratorTakesTheTextsAndAnEncodedBackground) {
    ApplyListingValues({"", "Fotos", "Alles da", "img\\mein bild.jpg"});
    std::lock_guard lock(HookLock);
    ASSERT_TRUE(GlobalServer().DirectoryListing);
    EXPECT_EQ(GlobalServer().DirectoryListing->Title, "Fotos");
    EXPECT_EQ(GlobalServer().DirectoryListing->Info, "Alles da");
    EXPECT_EQ(GlobalServer().DirectoryListing->Background, "/img/mein+bild.jpg");
}

}  // namespace
}  // namespace palvex
