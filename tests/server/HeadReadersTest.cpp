#include "server/HeadReaders.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Codecs.h"
#include "server/ConnectionThreads.h"
#include "server/HttpServer.h"
#include "server/ServerThread.h"
#include "support/TestServer.h"

namespace palvex {
namespace {

using namespace std::chrono_literals;

TEST(HeadReaders, EachAddressHasItsOwnCap) {
    THeadReaders readers(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readers.Enter(1));
    EXPECT_FALSE(readers.Enter(1));
    EXPECT_TRUE(readers.Enter(2));
    readers.Leave(1);
    EXPECT_TRUE(readers.Enter(1));
    EXPECT_EQ(readers.Count(1), 3u);
    for (int i = 0; i < 3; ++i)
        readers.Leave(1);
    readers.Leave(1);  // one too many changes nothing
    EXPECT_EQ(readers.Count(1), 0u);
    EXPECT_EQ(readers.Count(2), 1u);
}

TEST(HeadReaders, AllAddressesTogetherHaveACap) {
    THeadReaders readers(2, 5);
    for (uint32_t address = 1; address <= 5; ++address)
        EXPECT_TRUE(readers.Enter(address / 2));
    EXPECT_FALSE(readers.Enter(9));
    EXPECT_EQ(readers.Count(9), 0u);
    EXPECT_EQ(readers.Total(), 5u);
    readers.Leave(0);
    EXPECT_TRUE(readers.Enter(9));
    readers.Leave(7);  // never entered: changes nothing
    EXPECT_EQ(readers.Total(), 5u);
}

TEST(HeadReaders, CapsFollowTheDescriptorLimit) {
    struct Case {
        uint64_t limit;
        uint32_t total, perAddress;
    } cases[] = {
        {0, 8, 1},
        {64, 8, 1},
        {256, 96, 12},
        {1024, 480, 60},
        {20000, 4096, 256},
        {1 << 20, 4096, 256},
        {~uint64_t{0}, 4096, 256},
    };
    for (const auto& c : cases) {
        THeadReaders readers;
        readers.FitToDescriptorLimit(c.limit);
        EXPECT_EQ(readers.MaxTotal(), c.total) << c.limit;
        EXPECT_EQ(readers.MaxPerAddress(), c.perAddress) << c.limit;
    }
}

// Lowers the soft descriptor limit of this process for one test.
class LoweredDescriptorLimit {
  public:
    explicit LoweredDescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~LoweredDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
    LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;

  private:
    rlimit saved_{};
};

void AnswerOk(THttpServerThread& conn) {
    conn.Status = rsOk;
    conn.ResponseBody = "ok";
}

uint32_t Loopback(uint32_t last) {
    return 0x7F000000 | last;  // 127.0.0.<last>, host order
}

// A server under a descriptor limit of 256: 96 waiting requests in all, 12
// per address.
class HttpServerCaps : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = &test::StartTestServer(AnswerOk, nullptr, 30);
        ASSERT_EQ(HeadReaders().MaxTotal(), 96u);
        ASSERT_EQ(HeadReaders().MaxPerAddress(), 12u);
    }
    void TearDown() override {
        for (int s : held_)
            close(s);
        StopServer(*server_);
    }
    // Opens n connections from 127.0.0.<last> that send only part of request.
    void Hold(uint32_t last, uint32_t n, const std::string& request) {
        for (uint32_t i = 0; i < n; ++i) {
            const int s = test::Connect(server_->Port, Loopback(last));
            ASSERT_GE(s, 0);
            ASSERT_TRUE(test::SendAll(s, request));
            held_.push_back(s);
        }
    }
    bool WaitForWaiting(uint32_t total) {
        return test::WaitUntil([&] { return HeadReaders().Total() == total; }, 10s);
    }
    std::string Full(uint32_t last) {
        return test::Exchange(server_->Port, "GET / HTTP/1.0\r\n\r\n", Loopback(last));
    }

    LoweredDescriptorLimit lowered_{256};
    THttpServer* server_ = nullptr;
    std::vector<int> held_;
};

// A body that drips in holds its connection as long as a head that drips
// in: both count against the address's cap until the request is read whole.
TEST_F(HttpServerCaps, SlowBodiesCountLikeSlowHeads) {
    const std::string head = "POST / HTTP/1.0\r\nContent-Length: 1000\r\n\r\n";
    Hold(7, 6, head + "short");
    Hold(7, 6, head + std::string(300, 'b'));  // past the first piece of the body
    ASSERT_TRUE(WaitForWaiting(12));
    EXPECT_EQ(HeadReaders().Count(ParseIPv4("127.0.0.7")), 12u);
    EXPECT_EQ(Full(7), "");
    EXPECT_TRUE(Full(8).starts_with("HTTP/1.0 200 Ok"));
    // A body that ends frees its place.
    ASSERT_TRUE(test::SendAll(held_.back(), std::string(700, 'b')));
    EXPECT_TRUE(test::ReadAll(held_.back()).starts_with("HTTP/1.0 200 Ok"));
    ASSERT_TRUE(WaitForWaiting(11));
    EXPECT_TRUE(Full(7).starts_with("HTTP/1.0 200 Ok"));
}

// Five addresses at their cap leave room for everybody else; once all
// places are taken, new connections are closed at once, and the threads
// stay within the connections plus a few.
TEST_F(HttpServerCaps, FiveAddressesAtTheirCapLeaveRoomForASixth) {
    for (uint32_t last = 11; last <= 15; ++last)
        Hold(last, 12, "GET / HTTP/1.0\r\nX-Slow: ");
    ASSERT_TRUE(WaitForWaiting(60));
    EXPECT_EQ(Full(11), "");
    EXPECT_TRUE(Full(16).starts_with("HTTP/1.0 200 Ok"));

    for (uint32_t last = 21; last <= 23; ++last)
        Hold(last, 12, "GET / HTTP/1.0\r\nX-Slow: ");
    ASSERT_TRUE(WaitForWaiting(96));
    EXPECT_EQ(Full(30), "");
    const int threads = server_->Connections->Threads.load();
    EXPECT_LE(threads, 96 + kReserveThreads + AwakeThreadLimit());
    close(held_.back());
    held_.pop_back();
    ASSERT_TRUE(WaitForWaiting(95));
    EXPECT_TRUE(Full(30).starts_with("HTTP/1.0 200 Ok"));
}

TEST(HeadReaders, IPv6AddressesShareTheCapOfTheirSlash64) {
    THeadReaders readers(2);
    EXPECT_TRUE(readers.Enter(TClientAddress::V6(0x20010DB800000001, 1)));
    EXPECT_TRUE(readers.Enter(TClientAddress::V6(0x20010DB800000001, 2)));
    EXPECT_FALSE(readers.Enter(TClientAddress::V6(0x20010DB800000001, 3)));
    EXPECT_TRUE(readers.Enter(TClientAddress::V6(0x20010DB800000002, 3)));
    readers.Leave(TClientAddress::V6(0x20010DB800000001, 7));  // any address of the /64
    EXPECT_EQ(readers.Count(TClientAddress::V6(0x20010DB800000001, 0)), 1u);
    EXPECT_EQ(readers.Count(1), 0u);  // IPv4 0.0.0.1 is not ::1's /64
}

}  // namespace
}  // namespace palvex
