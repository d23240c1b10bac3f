// The same pipeline over TLS on real loopback sockets: files byte for byte,
// Abort and stop while the client's window is full, throttled records,
// handshakes that count among the waiting heads and end at their deadline,
// and connections served by the listener's reused threads.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/TextConv.h"
#include "server/ConnectionThreads.h"
#include "server/HeadReaders.h"
#include "server/StaticFiles.h"
#include "server/TlsCertificate.h"
#include "server/TlsContext.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TlsClient.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;

constexpr size_t kFileBytes = 8 * 1024 * 1024;
constexpr int kSmallWindow = 16384;
constexpr uint32_t kHandshakeSource = 0x7F000009;  // 127.0.0.9

uint8_t g_speedLimit = 0;  // inside HookLock
// Kernel ids of the threads that answered: unlike std::thread::id, a new
// thread never gets the id of one that ended a moment ago.
std::set<pid_t> g_servingThreads;  // inside HookLock

void Serve(THttpServerThread& conn) {
    DispatchRequest(conn);
    conn.SpeedLimit = g_speedLimit;
    g_servingThreads.insert(gettid());
}

size_t ServingThreadCount() {
    std::lock_guard lock(HookLock);
    return g_servingThreads.size();
}

class TlsServer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string certPem, keyPem;
        ASSERT_TRUE(MakeSelfSigned({{"localhost"}, {"127.0.0.1"}}, certPem, keyPem));
        root_.Write("big.bin", Pattern(kFileBytes));
        root_.Write("page.txt", std::string(12 * 1024, 'p'));
        auto context = std::make_shared<TTlsContext>(keys_.Write("cert.pem", certPem),
                                                     keys_.Write("key.pem", keyPem));
        ASSERT_TRUE(context->Load());
        SetSpeedLimit(0);
        {
            std::lock_guard lock(HookLock);
            g_servingThreads.clear();
        }
        server_ = &test::NewTestServer();
        server_->IdleTimeout = 2;
        server_->RequestTimeout = 20;
        server_->Root = Utf8ToWide(root_.Path());
        server_->HttpsPort = test::FreePort();
        server_->Tls = std::move(context);
        ASSERT_TRUE(StartServer(*server_, test::FreePort(), true, Serve, nullptr, nullptr));
        ASSERT_NE(server_->HttpsPort, 0);
    }
    void TearDown() override { StopServer(*server_); }

    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 % 253);
        return bytes;
    }
    static void SetSpeedLimit(uint8_t limit) {
        std::lock_guard lock(HookLock);
        g_speedLimit = limit;
    }
    // A TLS download of big.bin that stalls in the client's small window.
    std::unique_ptr<test::TlsClient> StalledDownload() {
        auto client = std::make_unique<test::TlsClient>(server_->HttpsPort, kSmallWindow);
        EXPECT_TRUE(client->Handshake());
        EXPECT_TRUE(client->Send("GET /big.bin HTTP/1.0\r\n\r\n"));
        std::this_thread::sleep_for(300ms);
        return client;
    }

    test::TempDir root_;
    test::TempDir keys_;
    THttpServer* server_ = nullptr;
};

TEST_F(TlsServer, FilesAndRangesComeThroughByteForByte) {
    std::string head, body;
    test::SplitAnswer(test::TlsExchange(server_->HttpsPort, "GET /big.bin HTTP/1.0\r\n\r\n"), head,
                      body);
    EXPECT_NE(head.find("Content-Length: 8388608\r\n"), std::string::npos) << head;
    EXPECT_TRUE(body == Pattern(kFileBytes));
    test::SplitAnswer(
        test::TlsExchange(server_->HttpsPort,
                          "GET /big.bin HTTP/1.0\r\nRange: bytes=40000-99999\r\n\r\n"),
        head, body);
    EXPECT_TRUE(head.starts_with("HTTP/1.0 206 ")) << head;
    EXPECT_TRUE(body == Pattern(kFileBytes).substr(40000, 60000));
    // The plain port serves beside it, unchanged.
    test::SplitAnswer(test::Exchange(server_->Port, "GET /page.txt HTTP/1.0\r\n\r\n"), head, body);
    EXPECT_EQ(body, std::string(12 * 1024, 'p'));
}

TEST_F(TlsServer, AbortActsWhileTheClientWindowIsFull) {
    const auto client = StalledDownload();
    const auto start = std::chrono::steady_clock::now();
    detail::AbortAllConnections(*server_);
    EXPECT_TRUE(test::WaitIdle(*server_, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_LT(client->ReadAll().size(), kFileBytes);
}

TEST_F(TlsServer, StopEndsAStalledTransferAtOnce) {
    const auto client = StalledDownload();
    const auto start = std::chrono::steady_clock::now();
    StopServer(*server_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(detail::ConnectionCount(*server_), 0u);
    EXPECT_LT(client->ReadAll().size(), kFileBytes);
}

// 4 KiB per second: 12 KiB take two seconds after the first block, whole.
TEST_F(TlsServer, ThrottledRecordsArePacedLikeBlocks) {
    SetSpeedLimit(2);
    const auto start = std::chrono::steady_clock::now();
    std::string head, body;
    test::SplitAnswer(test::TlsExchange(server_->HttpsPort, "GET /page.txt HTTP/1.0\r\n\r\n"), head,
                      body);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    EXPECT_EQ(body, std::string(12 * 1024, 'p'));
}

// A handshake holds a place among the waiting heads of its address, and
// loses it when it does not finish within the (here short) deadline.
TEST_F(TlsServer, HandshakeCountsAsWaitingHeadUntilItsDeadline) {
    const uint32_t packed = htonl(kHandshakeSource);
    const int s = test::Connect(server_->HttpsPort, kHandshakeSource);
    ASSERT_TRUE(test::SendAll(s, std::string("\x16\x03\x01\x00\xff\x01", 6)));
    EXPECT_TRUE(test::WaitUntil([&] { return HeadReaders().Count(packed) == 1; }, 5s));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::ReadAll(s), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(test::WaitUntil([&] { return HeadReaders().Count(packed) == 0; }, 5s));
    close(s);
}

// TLS connections, one after another and several at once, are served by a
// few reused threads, not by a thread each.
TEST_F(TlsServer, ConnectionsReuseAFewThreads) {
    const std::shared_ptr<TConnectionList> run = server_->Connections;
    const auto answered = [&] {
        return test::TlsExchange(server_->HttpsPort, "GET /page.txt HTTP/1.0\r\n\r\n")
            .ends_with(std::string(12 * 1024, 'p'));
    };
    int sequential = 0;
    for (int i = 0; i < 200; ++i)
        sequential += answered();
    EXPECT_EQ(sequential, 200);
    EXPECT_LE(ServingThreadCount(), 8u);
    std::atomic<int> parallel{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                parallel += answered();
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(parallel, 200);
    EXPECT_LT(ServingThreadCount(), 50u);
    EXPECT_LE(run->Threads.load(), 2 * (kReserveThreads + AwakeThreadLimit()));
    StopServer(*server_);
    EXPECT_EQ(run->Threads.load(), 0);
}

// A stop while TLS clients keep coming, one hangs in its handshake and one
// stalls a download ends every connection and every thread of both ports.
TEST_F(TlsServer, StopDuringTlsConnectionsEndsEveryThread) {
    const std::shared_ptr<TConnectionList> run = server_->Connections;
    const int halfHello = test::Connect(server_->HttpsPort);
    ASSERT_TRUE(test::SendAll(halfHello, std::string("\x16\x03\x01\x00\xff\x01", 6)));
    const auto stalled = StalledDownload();
    std::atomic<bool> going{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            BlockBrokenPipeSignal();  // a hello may meet a socket the stop closed
            while (going)
                answered += !test::TlsExchange(server_->HttpsPort, "GET /page.txt HTTP/1.0\r\n\r\n")
                                 .empty();
        });
    ASSERT_TRUE(test::WaitUntil([&] { return answered.load() > 10; }, 10s));
    const auto start = std::chrono::steady_clock::now();
    StopServer(*server_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    going = false;
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(detail::ConnectionCount(*server_), 0u);
    EXPECT_EQ(run->Threads.load(), 0);
    close(halfHello);
}

}  // namespace
}  // namespace palvex
