// The server over real loopback sockets with test handlers.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Codecs.h"
#include "server/HeadReaders.h"
#include "server/HttpServer.h"
#include "server/LingeringClose.h"
#include "server/RequestReader.h"
#include "server/Response.h"
#include "support/TestServer.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;
using test::Exchange;
using test::SplitAnswer;
using test::StartTestServer;

// What the test handler answers; set by each test before its requests.
struct Answer {
    // Copied into the connection's Status by TestHandler. The default rsOk means a test that
    // scripts only a body still gets a 200.
    uint8_t Status = rsOk;
    std::string Body;
    std::string ContentType;
    // Copied into the connection's SpeedLimit. ThrottledRates expects 1 to give about 1024 bytes a
    // second and 2 about 4096.
    uint8_t SpeedLimit = 0;
};
// TestHandler reads and writes these three without locking. The test thread reaches them only
// through the locked helpers below, or before any server of the test runs.
Answer g_answer;
// Each handled request overwrites these two. A test therefore reads them only after the request it
// cares about has been answered.
std::string g_seenBody;
std::string g_seenUri;

// The test thread shares these with the handlers as the user interface
// would: inside HookLock.
void SetAnswer(const Answer& answer) {
    std::lock_guard lock(HookLock);
    g_answer = answer;
}
std::string SeenBody() {
    std::lock_guard lock(HookLock);
    return g_seenBody;
}
std::string SeenUri() {
    std::lock_guard lock(HookLock);
    return g_seenUri;
}

// Runs once per request: it applies the Answer in force at that moment and records the body and
// URI as the server delivered them.
void TestHandler(THttpServerThread& conn) {
    conn.Status = g_answer.Status;
    conn.ResponseBody = g_answer.Body;
    conn.ContentType = g_answer.ContentType;
    conn.SpeedLimit = g_answer.SpeedLimit;
    g_seenBody = conn.RequestBody;
    g_seenUri = conn.RequestURI;
}

// Used as the request-parsed hook. Setting ReadState to kReadStop makes the server close without
// sending anything, even though a 403 status is set; RequestParsedHookRefusesWithoutAnswer expects
// an empty exchange.
void RefuseAll(THttpServerThread& conn) {
    conn.Status = rsForbidden;
    conn.ReadState = kReadStop;
}

class HttpServerTest : public ::testing::Test {
  protected:
    // Resets the scripted answer and the records before a fresh server starts, so nothing from an
    // earlier test leaks in. The ASSERT ends the test early if the listener did not come up.
    void SetUp() override {
        SetAnswer(Answer());
        // Cleared without HookLock because this fixture's server is not running yet, so no handler
        // can touch them.
        g_seenBody.clear();
        g_seenUri.clear();
        server_ = &StartTestServer(TestHandler);
        ASSERT_TRUE(server_->Active);
    }
    void TearDown() override {
        // Every test also checks that stopping leaves no connection thread behind.
        StopServer(*server_);
        EXPECT_EQ(detail::ConnectionCount(*server_), 0u);
    }
    // One complete exchange on loopback. The result is everything the server sent before it
    // closed, which is why tests can compare it byte for byte.
    std::string Get(std::string_view request = "GET / HTTP/1.0\r\n\r\n") {
        return Exchange(server_->Port, request);
    }
    // Set in SetUp from the reference StartTestServer returns. TearDown passes it to StopServer.
    THttpServer* server_ = nullptr;
};

// Traced from the table: rsNone is sent as 200. A 304 gets no Server line. Success codes with an
// empty body send a single blank after the head. Error codes get a text/plain default text. The
// unknown status 9 falls back to 400 with no default text.
TEST_F(HttpServerTest, EveryStatusHasItsExactHeadAndDefaultBody) {
    struct Case {
        uint8_t status;
        const char* answer;
    } cases[] = {
        {rsNone, "HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nConnection: close\r\n\r\n "},
        {rsOk, "HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nConnection: close\r\n\r\n "},
        {rsPartial,
         "HTTP/1.0 206 Partial Content\r\nServer: morvi/1.3 (Win32)\r\nConnection: close\r\n\r\n "},
        {rsNotModified, "HTTP/1.0 304 Not modified\r\nConnection: close\r\n\r\n "},
        {rsBadRequest,
         "HTTP/1.0 400 Bad Request\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
         "text/plain\r\nConnection: close\r\n\r\nInvalid Request"},
        {rsAuthRequired,
         "HTTP/1.0 401 Authorization Required\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
         "text/plain\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\nAuthorization "
         "required"},
        {rsForbidden,
         "HTTP/1.0 403 Forbidden\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
         "text/plain\r\nConnection: close\r\n\r\nForbidden"},
        {rsNotFound,
         "HTTP/1.0 404 Not found\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
         "text/plain\r\nConnection: close\r\n\r\nFile not found"},
        {rsOverload,
         "HTTP/1.0 503 Service Unavailable\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
         "text/plain\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\ntemporary overload"},
        {9, "HTTP/1.0 400 Bad Request\r\nServer: morvi/1.3 (Win32)\r\nConnection: close\r\n\r\n "},
    };
    // Body and content type are left empty, so any body text in the answer comes from the server's
    // defaults.
    for (const auto& c : cases) {
        SetAnswer(Answer{c.status, "", ""});
        EXPECT_EQ(Get(), c.answer) << int(c.status);
    }
}

// A handler's own body replaces the default error text. "hello" (5 bytes) gets Content-Length: 5,
// while the one-byte body and this 404 page get no length line.
TEST_F(HttpServerTest, OwnErrorPageAndContentLengthRules) {
    SetAnswer(Answer{rsNotFound, "<p>gone, really!</p>", "text/html"});
    EXPECT_EQ(Get(),
              "HTTP/1.0 404 Not found\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
              "text/html\r\nConnection: close\r\n\r\n<p>gone, really!</p>");
    SetAnswer(Answer{rsOk, "hello", "text/plain"});
    EXPECT_EQ(Get(),
              "HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
              "text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    SetAnswer(Answer{rsOk, "x", "text/plain"});  // one byte: no length line
    EXPECT_EQ(Get(),
              "HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
              "text/plain\r\nConnection: close\r\n\r\nx");
}

// For HEAD the length line still tells the 5000 bytes of the body, but only a single blank follows
// the empty line.
TEST_F(HttpServerTest, HeadAnswersWithLengthAndOneBlank) {
    SetAnswer(Answer{rsOk, std::string(5000, 'a'), "text/plain"});
    EXPECT_EQ(Get("HEAD / HTTP/1.0\r\n\r\n"),
              "HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
              "text/plain\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n ");
}

// A head of that many bytes without its blank line, then the half-close:
// reading ends at once, so what comes back depends on the limit alone and
// never on the idle time-out.
std::string HalfClosedHead(uint16_t port, size_t bytes) {
    const int s = test::Connect(port);
    // "GET /" is 5 bytes and " HTTP/1.0" is 9, so bytes - 14 padding characters make the request
    // exactly bytes long. For example, 4096 gives 4082 'a's. A bytes value below 14 would wrap the
    // size_t subtraction.
    test::SendAll(s, "GET /" + std::string(bytes - 14, 'a') + " HTTP/1.0");
    shutdown(s, SHUT_WR);
    const std::string answer = test::ReadAll(s);
    close(s);
    return answer;
}

// 4096 unfinished bytes are still answered, while 4097 are dropped with nothing sent. A complete
// head of 4978 bytes is served, so the limit applies only while the blank line is missing.
TEST_F(HttpServerTest, HeadLimitIsCountedBeforeTheBlankLine) {
    EXPECT_TRUE(HalfClosedHead(server_->Port, 4096).starts_with("HTTP/1.0 200 Ok\r\n"));
    EXPECT_EQ(HalfClosedHead(server_->Port, 4097), "");
    const std::string big = "GET /x HTTP/1.0\r\nX-Pad: " + std::string(4950, 'p') + "\r\n\r\n";
    // Without this, the padded head might not exceed the limit and the last check would prove
    // nothing.
    ASSERT_GT(big.size(), 4096u);
    EXPECT_TRUE(Get(big).starts_with("HTTP/1.0 200 Ok\r\n"));
}

// The half-close alone ends the head. SeenUri shows the handler ran with the path "/closing".
TEST_F(HttpServerTest, HeadWithoutBlankLineIsAnsweredWhenPeerCloses) {
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET /closing HTTP/1.0");
    shutdown(s, SHUT_WR);
    EXPECT_TRUE(test::ReadAll(s).starts_with("HTTP/1.0 200 Ok"));
    close(s);
    EXPECT_EQ(SeenUri(), "/closing");
}

// Content-Length 10 is met across two sends. In the second request the client half-closes after 4
// of the 10 bytes, and the handler still runs with just those 4.
TEST_F(HttpServerTest, PostBodyInTwoPacketsAndEarlyHalfClose) {
    int s = test::Connect(server_->Port);
    test::SendAll(s, "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\n12345");
    // The pause makes it likely the server reads the first five body bytes on their own, before
    // the rest.
    std::this_thread::sleep_for(200ms);
    test::SendAll(s, "67890");
    EXPECT_TRUE(test::ReadAll(s).starts_with("HTTP/1.0 200 Ok"));
    close(s);
    EXPECT_EQ(SeenBody(), "1234567890");

    s = test::Connect(server_->Port);
    test::SendAll(s, "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\n1234");
    shutdown(s, SHUT_WR);
    EXPECT_TRUE(test::ReadAll(s).starts_with("HTTP/1.0 200 Ok"));
    close(s);
    EXPECT_EQ(SeenBody(), "1234");
}

TEST_F(HttpServerTest, OneAddressHoldsOnlySoManySlowHeads) {
    constexpr uint32_t kSlow = 0x7F000007, kOther = 0x7F000008;  // 127.0.0.7 and .8
    THttpServer& server = StartTestServer(TestHandler, nullptr, 20);
    const auto full = [&](uint32_t from) {
        return Exchange(server.Port, "GET / HTTP/1.0\r\n\r\n", from);
    };
    // Waits until the server reads n heads from the slow address.
    const auto reading = [](uint32_t n) {
        // Polls every 2 ms and gives up after 20 s, so a server that never picks up the heads
        // fails the later checks instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (HeadReaders().Count(ParseIPv4("127.0.0.7")) < n &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
    };
    std::vector<int> slow;
    // Exactly cap connections from kSlow each send a request line without the blank line. Each of
    // them keeps a head-reader place for that address.
    const uint32_t cap = HeadReaders().MaxPerAddress();
    for (uint32_t i = 1; i <= cap; ++i) {
        slow.push_back(test::Connect(server.Port, kSlow));
        ASSERT_TRUE(test::SendAll(slow.back(), "GET / HTTP/1.0\r\n")) << i;
        if (i % 16 == 0) reading(i);  // a few at a time, as the listen backlog is short
    }
    // One more from that address is closed without an answer; others are served.
    EXPECT_EQ(full(kSlow), "");
    EXPECT_TRUE(full(kOther).starts_with("HTTP/1.0 200 Ok"));
    // A slow head that ends frees its place.
    ASSERT_TRUE(test::SendAll(slow.front(), "\r\n"));
    EXPECT_TRUE(test::ReadAll(slow.front()).starts_with("HTTP/1.0 200 Ok"));
    EXPECT_TRUE(full(kSlow).starts_with("HTTP/1.0 200 Ok"));
    for (int s : slow)
        close(s);
    // This test started its own server. The fixture's server is still stopped in TearDown.
    StopServer(server);
}

// Resident memory of this process in KiB.
long ResidentKiB() {
    // Reads the file word by word until the "VmRSS:" key; the number after it is the value in kB.
    // Returns 0 if no such key is read.
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

// 3200 × 65536 = 209,715,200 bytes are sent. The handler receives exactly kMaxBodyInMemory of
// them. The check on the last kept chunk holds only if kMaxBodyInMemory is a whole number of
// chunks.
TEST_F(HttpServerTest, HugeBodyIsReadWholeButOnlyItsFirstMegabyteKept) {
    constexpr size_t kChunk = 65536, kChunks = 3200;  // 200 MiB
    std::string chunk(kChunk, '\0');
    // 65536 is not a multiple of 26 (it leaves 16). Each chunk therefore restarts the alphabet at
    // its own edge, and a copy shifted by any amount short of a chunk does not compare equal.
    for (size_t i = 0; i < kChunk; ++i)
        chunk[i] = static_cast<char>('a' + i % 26);
    const long before = ResidentKiB();
    // Only the sampler thread writes peak after this point, so the separate load and store cannot
    // lose a higher reading.
    std::atomic<long> peak{before};
    std::atomic<bool> sending{true};
    std::thread sampler([&] {
        while (sending) {
            peak = std::max(peak.load(), ResidentKiB());
            std::this_thread::sleep_for(5ms);
        }
    });
    const int s = test::Connect(server_->Port);
    bool sent = test::SendAll(
        s, "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(kChunk * kChunks) + "\r\n\r\n");
    for (size_t i = 0; i < kChunks && sent; ++i)
        sent = test::SendAll(s, chunk);
    // The answer is read only after the whole 200 MiB has gone out.
    const std::string answer = test::ReadAll(s);
    close(s);
    // Sampling stops only after the exchange, so peak covers the whole transfer.
    sending = false;
    sampler.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 Ok")) << answer.substr(0, 100);
    const std::string body = SeenBody();
    ASSERT_EQ(body.size(), kMaxBodyInMemory);
    EXPECT_EQ(body.substr(0, kChunk), chunk);
    EXPECT_EQ(body.substr(kMaxBodyInMemory - kChunk), chunk);
    // The server runs in this process, so its buffers count toward RSS. Growth under 65536 KiB (64
    // MiB) while 200 MiB arrived means the body was not held whole.
    EXPECT_LT(peak - before, 64 * 1024) << "KiB more while the body came";
}

// 300000 bytes in one request are below the kept limit checked above, so the handler must see
// every byte.
TEST_F(HttpServerTest, LargeBodyArrivesWhole) {
    const std::string body(300000, 'b');
    EXPECT_TRUE(Get("POST / HTTP/1.0\r\nContent-Length: 300000\r\n\r\n" + body)
                    .starts_with("HTTP/1.0 200 Ok"));
    EXPECT_EQ(SeenBody(), body);
}

// A client that half-closes without sending anything gets no bytes back.
TEST_F(HttpServerTest, SilentAndIdleClientsGetNothing) {
    const int silent = test::Connect(server_->Port);
    shutdown(silent, SHUT_WR);
    EXPECT_EQ(test::ReadAll(silent), "");
    close(silent);
    // Idle time-out of the test server is 2 s: a drip that stops is dropped.
    const int drip = test::Connect(server_->Port);
    test::SendAll(drip, "GET / HT");
    const auto start = std::chrono::steady_clock::now();
    // Up to 15 s of waiting is allowed. Finishing under 10 s shows the 2 s idle time-out, not the
    // read limit, ended the connection.
    EXPECT_EQ(test::ReadAll(drip, 15s), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    close(drip);
}

TEST_F(HttpServerTest, GarbageAndVanishingClientsLeaveNoThreads) {
    std::string garbage;
    // 3000 bytes of (i × 7919) mod 256. On odd rounds a blank line is appended, so the server gets
    // a complete head made of meaningless bytes.
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    for (int i = 0; i < 20; ++i) {
        const int s = test::Connect(server_->Port);
        test::SendAll(s, i % 2 ? garbage + "\r\n\r\n" : "GET / HTTP/1.0\r\n\r\n");
        close(s);  // gone before the answer
    }
    // 2,000,000 bytes, far too many to be delivered before the reset below.
    SetAnswer(Answer{rsOk, std::string(2000000, 'z'), "text/plain"});
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    char buf[1000];
    EXPECT_GT(recv(s, buf, sizeof buf, 0), 0);
    // SO_LINGER on with a zero time makes close() send a reset instead of an orderly close, so the
    // server's later sends fail mid-answer.
    struct linger hard = {1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(s);  // reset in the middle of the answer
    // Every connection thread must end despite the garbage heads, the early closes and the reset.
    EXPECT_TRUE(test::WaitIdle(*server_));
}

// A client that takes nothing of a large answer is let go once nothing
// could be sent for the idle time-out (2 s here), instead of holding its
// thread.
TEST_F(HttpServerTest, ClientThatReadsNothingIsDroppedAfterTheIdleTimeOut) {
    SetAnswer(Answer{rsOk, std::string(32 * 1024 * 1024, 'z'), "text/plain"});
    // 4096 is the small receive window the client offers, so a 32 MiB answer stalls almost at
    // once.
    const int s = test::Connect(server_->Port, 0, 4096);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    const auto start = std::chrono::steady_clock::now();
    // Time is measured from the request to the thread's end. More than 1.5 s shows the server
    // waited about the idle time-out, and finishing inside 8 s shows it did let the client go.
    ASSERT_TRUE(test::WaitUntil([&] { return detail::ConnectionCount(*server_) == 1; }, 5s));
    EXPECT_TRUE(test::WaitIdle(*server_, 8s));
    EXPECT_GT(std::chrono::steady_clock::now() - start, 1500ms);
    close(s);
}

// Reads until the peer closes or fails; the bytes read, and errno of a failure
// (0 when it closed).
std::pair<size_t, int> Drain(int s) {
    // 64 KiB buffer on the stack. The loop ends only on an orderly close (0) or an error
    // (negative), so a peer that stays open blocks here.
    char buf[65536];
    size_t total = 0;
    for (;;) {
        const ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n == 0) return {total, 0};
        if (n < 0) return {total, errno};
        total += static_cast<size_t>(n);
    }
}

// Its queued bytes are freed with the connection: a reset, not a lingering close.
TEST_F(HttpServerTest, StalledReaderIsDroppedWithAReset) {
    SetAnswer(Answer{rsOk, std::string(32 * 1024 * 1024, 'z'), "text/plain"});
    const int s = test::Connect(server_->Port, 0, 4096);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return detail::ConnectionCount(*server_) == 1; }, 5s));
    EXPECT_TRUE(test::WaitIdle(*server_, 8s));
    // No lingering close is pending after the drop, and the client's reads end in ECONNRESET
    // rather than a clean end of stream.
    EXPECT_EQ(LingeringCount(), 0u);
    EXPECT_EQ(Drain(s).second, ECONNRESET);
    close(s);
}

// A client with a small window that reads slowly but steadily for longer
// than the idle time-out (2 s here) gets the whole answer: what counts is
// that it takes bytes, not how long the server waits to write more.
TEST_F(HttpServerTest, SlowReaderThatKeepsReadingIsNotCut) {
    // 5 s of reads of at most 4096 bytes every 100 ms is 50 × 4096 = 204,800 bytes. That phase
    // lasts well beyond the 2 s idle time-out yet stays far from 3 MiB.
    constexpr size_t kBytes = 3 * 1024 * 1024;
    SetAnswer(Answer{rsOk, std::string(kBytes, 'z'), "text/plain"});
    const int s = test::Connect(server_->Port, 0, 4096);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    char buf[4096];
    size_t got = 0;
    const auto slowUntil = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < slowUntil) {
        const ssize_t n = recv(s, buf, sizeof buf, 0);
        // recv returning 0 or an error during the slow phase means the server cut the client.
        ASSERT_GT(n, 0) << "cut after " << got << " bytes";
        got += static_cast<size_t>(n);
        std::this_thread::sleep_for(100ms);
    }
    const auto [rest, error] = Drain(s);
    close(s);
    EXPECT_EQ(error, 0);
    // got + rest includes the head bytes, so the total is compared with at least kBytes rather
    // than exactly.
    EXPECT_GE(got + rest, kBytes);
    EXPECT_LT(got, kBytes / 2);  // the slow part was slow indeed
}

// Values of conn.Progress in the order the hook was called. The hook appends without locking; the
// test reads and clears the vector under HookLock.
std::vector<uint16_t> g_progressSeen;  // inside HookLock

void RecordProgress(THttpServerThread& conn) {
    g_progressSeen.push_back(conn.Progress);
}

// Installs the progress hook on this one connection only, after the normal scripted answer is
// applied.
void AnswerWithProgress(THttpServerThread& conn) {
    TestHandler(conn);
    conn.OnProgress = RecordProgress;
    conn.LastProgressTime = 100000;  // apart from every time of the hour
}

// An answer from memory that stalls in the client's window reports progress
// as it goes, as "unknown" (99: there is no file length to measure it
// against), and the end of the connection once (101).
TEST(HttpServerProgress, LargeAnswerFromMemoryReportsProgress) {
    THttpServer& server = StartTestServer(AnswerWithProgress);
    constexpr size_t kBytes = 16 * 1024 * 1024;
    SetAnswer(Answer{rsOk, std::string(kBytes, 'p'), "text/plain"});
    {
        std::lock_guard lock(HookLock);
        g_progressSeen.clear();
    }
    // The 16384-byte window plus the 300 ms pause let the server fill the window and stall before
    // the client reads. Progress is therefore reported while the send waits.
    const int s = test::Connect(server.Port, 0, 16384);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(300ms);
    std::string head, body;
    SplitAnswer(test::ReadAll(s), head, body);
    close(s);
    EXPECT_EQ(body.size(), kBytes);
    // The records are read only after the server stops and its connections have ended, so the
    // final 101 has already been recorded.
    StopServer(server);
    std::lock_guard lock(HookLock);
    // At least one 99 report plus the final 101 are needed.
    ASSERT_GE(g_progressSeen.size(), 2u);
    EXPECT_EQ(g_progressSeen.back(), 101);
    g_progressSeen.pop_back();
    for (uint16_t progress : g_progressSeen)
        EXPECT_EQ(progress, 99);
}

TEST(HttpServerHooks, RequestParsedHookRefusesWithoutAnswer) {
    // RefuseAll is passed as the request-parsed hook, so every request is refused before
    // TestHandler could answer it.
    THttpServer& server = StartTestServer(TestHandler, RefuseAll);
    EXPECT_EQ(Exchange(server.Port, "GET / HTTP/1.0\r\n\r\n"), "");
    StopServer(server);
}

// Bytes per second of a throttled 4096-byte (SpeedLimit 1) or 8192-byte
// (SpeedLimit 2) body, measured at the client.
double MeasureRate(THttpServer& server, uint8_t limit, size_t bytes) {
    SetAnswer(Answer{rsOk, std::string(bytes, 'r'), "text/plain", limit});
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Exchange(server.Port, "GET / HTTP/1.0\r\n\r\n");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string head, body;
    SplitAnswer(answer, head, body);
    EXPECT_EQ(body.size(), bytes);
    // The first block leaves at once, so n blocks take n - 1 seconds.
    return static_cast<double>(bytes - (limit == 1 ? 1024 : 4096)) / seconds;
}

TEST_F(HttpServerTest, ThrottledRates) {
    const double slow = MeasureRate(*server_, 1, 4096);
    // A ±30% band around each expected rate allows for scheduling jitter.
    EXPECT_GT(slow, 1024 * 0.7);
    EXPECT_LT(slow, 1024 * 1.3);
    const double fast = MeasureRate(*server_, 2, 3 * 4096);
    EXPECT_GT(fast, 4096 * 0.7);
    EXPECT_LT(fast, 4096 * 1.3);
}

// 300 bytes are fewer than the 1024-byte first block, which leaves at once. The answer must
// therefore arrive within 500 ms.
TEST_F(HttpServerTest, SmallBodyIgnoresSpeedLimit) {
    SetAnswer(Answer{rsOk, std::string(300, 's'), "text/plain", 1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Get().ends_with(std::string(300, 's')));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// At about 1024 B/s, 20000 bytes would take some 19 s. Aborting after 1.5 s must end the send
// within 1 s, with less than the whole body received.
TEST_F(HttpServerTest, AbortStopsThrottledTransferWithinAPass) {
    SetAnswer(Answer{rsOk, std::string(20000, 'a'), "text/plain", 1});
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(1500ms);
    const auto start = std::chrono::steady_clock::now();
    detail::AbortAllConnections(*server_);
    const std::string answer = test::ReadAll(s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_LT(answer.size(), 20000u);
    close(s);
}

// 50000 bytes at about 1024 B/s would take roughly 48 s. StopServer must return within 3 s with no
// connection left.
TEST_F(HttpServerTest, StopDuringSlowTransferEndsItQuickly) {
    SetAnswer(Answer{rsOk, std::string(50000, 'a'), "text/plain", 1});
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET / HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(500ms);
    const auto start = std::chrono::steady_clock::now();
    StopServer(*server_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(detail::ConnectionCount(*server_), 0u);
    EXPECT_LT(test::ReadAll(s).size(), 50000u);
    close(s);
}

// Occupies base, base+1 and base+3 of a base whose base+7 is free too.
uint16_t OccupyStartOfSeries(std::vector<int>& taken) {
    for (;;) {
        const uint16_t base = test::FreePort();
        for (uint16_t offset : {0, 1, 3, 7}) {
            const int s = detail::OpenListener(static_cast<uint16_t>(base + offset), "127.0.0.1");
            // A negative result means the port could not be opened. The break leaves fewer than
            // four sockets, which forces a retry.
            if (s < 0) break;
            taken.push_back(s);
        }
        if (taken.size() == 4) {
            // The test expects the server's retry series to end on base+7, so only that port is
            // given back.
            close(taken.back());  // base+7 stays free for the server
            taken.pop_back();
            return base;
        }
        for (int s : taken)
            close(s);
        taken.clear();
    }
}

// A single attempt (false) fails on the taken base and leaves the server inactive. With retry
// (true) it lands on base+7. Starting again while active returns true and keeps the same socket
// and port.
TEST(HttpServerStart, PortRetrySeriesAndSingleAttempt) {
    std::vector<int> taken;
    const uint16_t base = OccupyStartOfSeries(taken);
    auto* server = &test::NewTestServer();
    EXPECT_FALSE(StartServer(*server, base, false, TestHandler, nullptr, nullptr));
    EXPECT_FALSE(server->Active);
    ASSERT_TRUE(StartServer(*server, base, true, TestHandler, nullptr, nullptr));
    EXPECT_EQ(server->Port, base + 7);
    const int socketBefore = server->ListenSocket;
    EXPECT_TRUE(StartServer(*server, base + 100, true, TestHandler, nullptr, nullptr));
    EXPECT_EQ(server->ListenSocket, socketBefore);
    EXPECT_EQ(server->Port, base + 7);
    StopServer(*server);
    for (int s : taken)
        close(s);
}

// ServerName is kept only with a slash that is not its first character. IndexName gets
// "index.html". MimeTypes loses blanks and tabs and is lowercased in keys and values alike.
TEST(HttpServerStart, StartNormalisesNameIndexAndMimeText) {
    struct Case {
        const char* name;
        const char* kept;
    } cases[] = {{"morvi/1.3 (Win32)", "morvi/1.3 (Win32)"}, {"noslash", ""}, {"/lead", ""}};
    for (const auto& c : cases) {
        auto* server = &test::NewTestServer();
        server->ServerName = c.name;
        server->MimeTypes = " Jpg = image/x-foo ;\tTXT=Text/Plain";
        ASSERT_TRUE(StartServer(*server, test::FreePort(), true, TestHandler, nullptr, nullptr));
        EXPECT_EQ(server->ServerName, c.kept);
        EXPECT_EQ(server->IndexName, "index.html");
        EXPECT_EQ(server->MimeTypes, "jpg=image/x-foo;txt=text/plain");
        StopServer(*server);
    }
}

// DayOfWeek 0 is written as Sun, and the day is zero-padded to two digits.
TEST(HttpDate, FormatsRfc1123) {
    TSystemTime t;
    t.Year = 1994, t.Month = 11, t.DayOfWeek = 0, t.Day = 6, t.Hour = 8, t.Minute = 49,
    t.Second = 37;
    EXPECT_EQ(FormatHttpDate(t), "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace palvex
