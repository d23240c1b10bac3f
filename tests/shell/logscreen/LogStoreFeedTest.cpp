// The server's log reaching the window's store through a feed: request
// lines, chat log failures as red lines, and nothing after the feed is gone,
// also while connections keep coming (the window closing under load).

#include "shell/logscreen/store/LogFeed.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "server/LogBuffer.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "webapps/Chat.h"
#include "webapps/ChatStore.h"

namespace palvex {
namespace {

class LogStoreFeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.Write("a.txt", "a");
        TServerSettings& s = GlobalSettings();
        s.Port = test::FreePort();
        s.Root = AnsiToWide(root_.Path());
        GlobalServer().BindAddress = "127.0.0.1";
    }
    void TearDown() override { StopConfiguredServer(); }

    static std::string Get(std::string_view path) {
        return test::Exchange(GlobalServer().Port,
                              "GET " + std::string(path) + " HTTP/1.0\r\n\r\n");
    }
    std::vector<TLogLine> Lines(TLogKind kind) const {
        std::vector<TLogLine> out;
        for (const TLogLine& line : store_.Snapshot().Lines)
            if (line.Kind == kind) out.push_back(line);
        return out;
    }

    test::TempDir root_;
    TLogStore store_;
};

TEST_F(LogStoreFeedTest, RequestsBecomeLinesOnlyWhileTheFeedLives) {
    std::atomic<int> changes{0};
    {
        TLogFeed feed(store_, [&changes] { ++changes; });
        ASSERT_TRUE(StartConfiguredServer(false));
        EXPECT_TRUE(Get("/a.txt").starts_with("HTTP/1.0 200"));
        ASSERT_TRUE(test::WaitUntil([&] { return Lines(TLogKind::Request).size() == 1; },
                                    std::chrono::seconds(5)));
        EXPECT_EQ(Lines(TLogKind::Request)[0].Path, "a.txt");
        EXPECT_GT(changes.load(), 0);
    }
    const int before = changes.load();
    EXPECT_TRUE(Get("/a.txt").starts_with("HTTP/1.0 200"));
    EXPECT_EQ(Lines(TLogKind::Request).size(), 1u);
    EXPECT_EQ(changes.load(), before);
}

// A chat log that cannot be written is one red line per episode.
TEST_F(LogStoreFeedTest, ChatLogFailureIsOneRedLine) {
    TLogFeed feed(store_, [] {});
    ASSERT_TRUE(StartConfiguredServer(false));
    const test::TempDir logs;
    logs.Write("blocked", "a file where the folder should be");
    SetChatLogFolder(logs.Path() + "blocked/");
    const auto post = [](std::string_view text) {
        const std::string body = "nick=Bo&txt=" + std::string(text);
        return test::Exchange(GlobalServer().Port,
                              "POST /*chat/post.html HTTP/1.0\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    EXPECT_TRUE(post("eins").starts_with("HTTP/1.0 200"));
    EXPECT_TRUE(post("zwei").starts_with("HTTP/1.0 200"));
    const std::vector<TLogLine> red = Lines(TLogKind::Red);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_TRUE(red[0].Path.starts_with("Chat-Log konnte nicht geschrieben werden: " + logs.Path() +
                                        "blocked/"))
        << red[0].Path;
    EXPECT_TRUE(red[0].Path.ends_with("(Not a directory)")) << red[0].Path;
    std::lock_guard lock(HookLock);
    detail::ClearLogBuffers();
    ChatStore().LogIndex = -1;
    ChatStore().LogDay = 0;
    DeleteChatMessages();
}

// What the window does when it closes while clients keep asking: the feed
// goes, then what its notifications reached. Nothing may touch that after.
TEST_F(LogStoreFeedTest, FeedGoesWhileConnectionsKeepLogging) {
    ASSERT_TRUE(StartConfiguredServer(false));
    struct TWindowSide {
        std::atomic<int> Notified{0};
    };
    auto window = std::make_unique<TWindowSide>();
    auto feed = std::make_unique<TLogFeed>(store_, [side = window.get()] { ++side->Notified; });
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&stop] {
            for (int n = 0; n < 200 && !stop; ++n)
                Get("/a.txt");
        });
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->Notified.load() >= 8; }, std::chrono::seconds(10)));
    feed.reset();
    const int seen = window->Notified.load();
    window.reset();
    // Lines keep being asked for; none reaches the store any more.
    const size_t lines = store_.Snapshot().Lines.size();
    for (int n = 0; n < 10; ++n)
        Get("/a.txt");
    stop = true;
    for (std::thread& client : clients)
        client.join();
    EXPECT_GE(seen, 8);
    EXPECT_EQ(store_.Snapshot().Lines.size(), lines);
}

}  // namespace
}  // namespace palvex
