// Path decoding, ranges and file answers against a real fixture folder.

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/Codecs.h"
#include "common/TextConv.h"
#include "server/ByteRange.h"
#include "server/RequestParser.h"
#include "server/RequestPath.h"
#include "server/Response.h"
#include "server/StaticFiles.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace palvex {
namespace {

using test::Exchange;
using test::SplitAnswer;

// Bundles a server with one connection bound to it, with socket -1 and the loopback address, so
// DispatchRequest can run without a network; server is declared first because members are built in
// declaration order and conn takes a reference to it.
struct Conn {
    THttpServer server;
    THttpServerThread conn{server, -1, ParseIPv4("127.0.0.1")};
};

// Each case gives a target, the kind expected, the canonical relative path with backslashes, and
// whether the target held doubled slashes or "." segments (Slashed); a query is dropped, %5C
// becomes a backslash without setting Slashed, and %FC decodes as Latin-1 to ü.
TEST(RequestPath, KindsAndCanonicalForm) {
    struct Case {
        const char* target;
        uint8_t kind;
        std::u16string rel;
        bool slashed;
    } cases[] = {
        {"/", kPathFolder, u"\\", false},
        {"/sub", kPathAny, u"sub", false},
        {"/sub/", kPathFolder, u"sub\\", false},
        {"//a.txt", kPathAny, u"a.txt", true},
        {"/a//b.txt", kPathAny, u"a\\b.txt", true},
        {"/a%5Cb?x=1", kPathAny, u"a\\b", false},
        {"/./private/x", kPathAny, u"private\\x", true},
        {"/a/./b", kPathAny, u"a\\b", true},
        {"/a/.", kPathFolder, u"a\\", true},
        {"/.", kPathFolder, u"\\", true},
        {"/.hidden", kPathAny, u".hidden", false},
        {"/*chat/x", kPathVirtual, u"*chat\\x", false},
        {"/fotos/*extra/dir.css", kPathVirtual, u"fotos\\*extra\\dir.css", false},
        {"/M%FCll.txt", kPathAny, u"Müll.txt", false},
        {"/../x", kPathInvalid, u"", false},
        {"/a/%2e%2e/x", kPathInvalid, u"", false},
        {"/a:b", kPathInvalid, u"", false},
        {"/a*b", kPathInvalid, u"", false},
        {"/a%00b", kPathInvalid, u"", false},
        {"/a%3Cb", kPathInvalid, u"", false},
        {"*", kPathInvalid, u"", false},
        {"http://host/a", kPathInvalid, u"", false},
        {"", kPathInvalid, u"", false},
    };
    // Streaming the target after each check names the failing case in the test output.
    for (const auto& c : cases) {
        const TRequestPath p = ParseRequestPath(c.target);
        EXPECT_EQ(p.Kind, c.kind) << c.target;
        EXPECT_EQ(p.RelPath, c.rel) << c.target;
        EXPECT_EQ(p.Slashed, c.slashed) << c.target;
    }
    // A single segment of 1025 characters after the slash is refused as a whole.
    EXPECT_EQ(ParseRequestPath("/" + std::string(1025, 'a')).Kind, kPathInvalid);
}

// The log shows the decoded path as asked, also for paths refused later.
TEST(RequestPath, LogPathIsTheDecodedTarget) {
    EXPECT_EQ(ParseRequestPath("/").LogPath, u"\\");
    // The leading slash is dropped, but the log keeps the second slash of "//" as a backslash and
    // keeps the "." segment that RelPath removes.
    EXPECT_EQ(ParseRequestPath("//a/./b?q").LogPath, u"\\a\\.\\b");
    EXPECT_EQ(ParseRequestPath("/../x").LogPath, u"..\\x");
    // A NUL escape and a target without a leading slash both leave LogPath empty.
    EXPECT_EQ(ParseRequestPath("/a%00b").LogPath, u"");
    EXPECT_EQ(ParseRequestPath("x").LogPath, u"");
}

// Only answers that would be 206 yield a range; everything else means the whole file. For example
// "bytes=-100" on 1000 bytes gives start 1000-100=900 and length 100, and "990-5000" is clipped to
// 999, giving length 10; a range equal to the whole file, a start at or past the end, a reversed
// or multiple range, another unit, non-digits or an overflowing number all give none.
TEST(Range, SingleRangesOnAThousandBytes) {
    struct Case {
        const char* range;
        uint8_t status;
        uint32_t start, length;
        const char* contentRange;
    } cases[] = {
        {"bytes=0-99", rsPartial, 0, 100, "0-99/1000"},
        {"bytes=100-199", rsPartial, 100, 100, "100-199/1000"},
        {"bytes=-100", rsPartial, 900, 100, "900-999/1000"},
        {"bytes=500-", rsPartial, 500, 500, "500-999/1000"},
        {"bytes=990-5000", rsPartial, 990, 10, "990-999/1000"},
        {"BYTES= 5 - 9 ", rsPartial, 5, 5, "5-9/1000"},
        {"bytes=-5000", rsOk, 0, 1000, ""},
        {"bytes=0-999", rsOk, 0, 1000, ""},
        {"bytes=0-", rsOk, 0, 1000, ""},
        {"bytes=1000-1100", rsOk, 0, 1000, ""},
        {"bytes=700-600", rsOk, 0, 1000, ""},
        {"bytes=0-9,20-29", rsOk, 0, 1000, ""},
        {"bytes =0-9", rsOk, 0, 1000, ""},
        {"items=0-9", rsOk, 0, 1000, ""},
        {"bytes=x-9", rsOk, 0, 1000, ""},
        {"bytes=-", rsOk, 0, 1000, ""},
        {"bytes=99999999999999999999-", rsOk, 0, 1000, ""},
    };
    for (const auto& c : cases) {
        const std::optional<TByteRange> range = ParseRange(c.range, 1000);
        // The status field only says whether a range is expected; ASSERT stops the case before a
        // missing optional is dereferenced.
        ASSERT_EQ(range.has_value(), c.status == rsPartial) << c.range;
        if (!range) continue;
        EXPECT_EQ(range->Start, c.start) << c.range;
        EXPECT_EQ(range->Length, c.length) << c.range;
        EXPECT_EQ(range->ContentRange, c.contentRange) << c.range;
    }
}

TEST(FileNames, ForbiddenAndImageNames) {
    // Both the name match and the extension match ignore case, and the last extension decides
    // ("a.b.phtml.php5" is refused, "a.php.txt" is not).
    for (const char16_t* name :
         {u".htaccess", u".FileInfo", u"x.php", u"x.PHP3", u"a.b.phtml.php5"})
        EXPECT_TRUE(IsForbiddenName(name)) << WideToUtf8(name);
    // A bare "php" and a longer name such as ".htaccess2" pass, so the check is on whole names and
    // real extensions.
    for (const char16_t* name : {u"php", u"x.ph", u"x.html", u"a.php.txt", u".htaccess2"})
        EXPECT_FALSE(IsForbiddenName(name)) << WideToUtf8(name);
    // The leading dot is optional ("JPEG" counts), while an empty extension, a lone dot, or a
    // longer extension such as ".jpgx" does not.
    for (const char16_t* ext : {u".jpg", u"JPEG", u".Tiff", u".bmp", u".gif", u".png", u".jpe"})
        EXPECT_TRUE(IsImageExtension(ext));
    for (const char16_t* ext : {u"", u".", u".svg", u".jpgx"})
        EXPECT_FALSE(IsImageExtension(ext));
}

// While no descriptor is free, files that exist, including a folder's index, must answer with
// overload, while a missing file stays 404 and a folder without an index stays 403; after the
// scope ends the same targets answer 200.
TEST(StaticFiles, OutOfDescriptorsExistingFilesAnswerOverloadNotMissing) {
    test::TempDir root;
    root.Write("a.txt", "hello");
    root.Write("sub/index.html", "<p>sub</p>");
    root.MakeDir("nodir");
    // Each call builds a fresh Conn, parses a one-line head into it and returns the status
    // DispatchRequest leaves there.
    const auto serve = [&](const std::string& target) {
        Conn t;
        t.server.Root = Utf8ToWide(root.Path());
        t.server.IndexName = "index.html";
        ParseHead(t.conn, "GET " + target + " HTTP/1.0");
        DispatchRequest(t.conn);
        return t.conn.Status;
    };
    {
        // Descriptors stay exhausted only for the lifetime of this object.
        test::NoFreeDescriptors exhausted;
        EXPECT_EQ(serve("/a.txt"), rsOverload);
        EXPECT_EQ(serve("/sub/"), rsOverload);
        EXPECT_EQ(serve("/missing.txt"), rsNotFound);
        EXPECT_EQ(serve("/nodir/"), rsForbidden);  // no index document there anyway
    }
    EXPECT_EQ(serve("/a.txt"), rsOk);
    EXPECT_EQ(serve("/sub/"), rsOk);
}

// Byte i is '0'+i%10, so a slice shows its offset: Digits(12) is "012345678901", and substr(100,
// 100) of a 1000-byte file starts with '0'.
std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 10);
    return s;
}

// Speed limit given to each request served after dispatch; SetSpeedLimit writes it under HookLock.
uint8_t g_speedLimit = 0;

void SetSpeedLimit(uint8_t limit) {
    std::lock_guard lock(HookLock);
    g_speedLimit = limit;
}

// Hook passed to the test server; setting SpeedLimit after DispatchRequest throttles the transfer
// that follows, which keeps large downloads running while a test looks at them.
void ServeAndThrottle(THttpServerThread& conn) {
    DispatchRequest(conn);
    conn.SpeedLimit = g_speedLimit;
}

class StaticFilesHttp : public ::testing::Test {
  protected:
    // The limit is reset first because the global outlives any test that raised it.
    void SetUp() override {
        SetSpeedLimit(0);
        root_.Write("a.txt", Digits(1000));
        root_.Write("sub/index.html", "<p>sub</p>");
        root_.Write("nodir/x.txt", "x");
        root_.Write("empty.txt", "");
        // The sizes 10000, 20000 and 600000 fall on both sides of where Accept-Ranges appears and
        // where a transfer counts as large.
        root_.Write("mid.bin", Digits(20000));
        root_.Write("small.bin", Digits(10000));
        root_.Write("big.bin", Digits(600000));
        root_.Write(".htaccess", "deny");
        root_.Write("x.php3", "<?php");
        // The name is stored in UTF-8, so requests reach it through both Latin-1 and UTF-8
        // escapes.
        root_.Write("M\xC3\xBCll.txt", "umlaut");
        root_.Write("README", "no extension");
        server_ = &test::StartTestServer(ServeAndThrottle);
        // Root and ListingEnabled are set after the start; the tests change ListingEnabled
        // mid-test and see the answer change.
        server_->Root = Utf8ToWide(root_.Path());
        server_->ListingEnabled = true;
    }
    void TearDown() override { StopServer(*server_); }
    std::string Get(const std::string& path, const std::string& extra = "") {
        // Each extra header must end in CRLF; the empty line ending the head is added here.
        return Exchange(server_->Port, "GET " + path + " HTTP/1.0\r\n" + extra + "\r\n");
    }
    std::string Body(const std::string& path, const std::string& extra = "") {
        std::string head, body;
        SplitAnswer(Get(path, extra), head, body);
        return body;
    }
    std::string LastModifiedOf(const std::string& name) {
        struct stat st {};
        // Root paths end with their separator, so the name is appended directly.
        stat((root_.Path() + name).c_str(), &st);
        // Formats the file's mtime the way the server writes Last-Modified, so answers can be
        // compared exactly.
        return FormatHttpDate(SystemTimeFromUnix(st.st_mtime));
    }
    test::TempDir root_;
    THttpServer* server_ = nullptr;
};

TEST_F(StaticFilesHttp, SmallFileHasItsExactHead) {
    const std::string lm = LastModifiedOf("a.txt");
    const std::string answer = Get("/a.txt");
    // Date varies between runs, so the answer is checked as a fixed prefix up to "Date: " and a
    // fixed tail from Last-Modified on.
    const size_t date = answer.find("Date: ");
    ASSERT_NE(date, std::string::npos);
    const std::string expectedTail = "Last-Modified: " + lm +
                                     "\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n"
                                     "Connection: close\r\n\r\n" +
                                     Digits(1000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 Ok\r\nServer: morvi/1.3 (Win32)\r\nDate: "));
    EXPECT_TRUE(answer.ends_with(expectedTail)) << answer.substr(0, 300);
}

TEST_F(StaticFilesHttp, FoldersIndexAndMissingThings) {
    EXPECT_EQ(Body("/sub"), "<p>sub</p>");
    EXPECT_EQ(Body("/sub/"), "<p>sub</p>");
    EXPECT_EQ(Body("//a.txt"), Digits(1000));
    // The index is also served for "/sub" without a trailing slash, and "//a.txt" reaches the same
    // file as "/a.txt".
    EXPECT_TRUE(Get("/nodir/").starts_with("HTTP/1.0 404 Not found"));  // no listing object
    server_->ListingEnabled = false;
    EXPECT_TRUE(Get("/nodir/").starts_with("HTTP/1.0 403 Forbidden"));
    EXPECT_TRUE(Get("/missing.txt").starts_with("HTTP/1.0 404 Not found"));
    // An empty file answers 404, ".htaccess" answers 400, and ".FileInfo" answers 404.
    EXPECT_TRUE(Get("/empty.txt").starts_with("HTTP/1.0 404 Not found"));
    EXPECT_TRUE(Get("/.htaccess").starts_with("HTTP/1.0 400 Bad Request"));
    EXPECT_TRUE(Get("/.FileInfo").starts_with("HTTP/1.0 404 Not found"));
    EXPECT_TRUE(Get("/x.php3").starts_with("HTTP/1.0 400 Bad Request"));
    EXPECT_TRUE(Get("/../etc/passwd").starts_with("HTTP/1.0 400 Bad Request"));
    EXPECT_TRUE(Get("*").starts_with("HTTP/1.0 400 Bad Request"));
    EXPECT_TRUE(Get("/*extra/dir.css").starts_with("HTTP/1.0 404 Not found"));
    // A name without an extension gets no Content-Type line.
    EXPECT_EQ(Get("/README").find("Content-Type"), std::string::npos);
}

TEST_F(StaticFilesHttp, Utf8EscapesFindTheSameFileAsLatin1Escapes) {
    EXPECT_EQ(Body("/M%FCll.txt"), "umlaut");
    EXPECT_EQ(Body("/M%C3%BCll.txt"), "umlaut");
    // A name that is one letter off answers 404.
    EXPECT_TRUE(Get("/M%C3%BCllx.txt").starts_with("HTTP/1.0 404"));
}

TEST_F(StaticFilesHttp, EncodedQuestionMarkNamesAFile) {
    root_.Write("a?b.txt", "question");
    // The escaped question mark stays in the file name instead of starting a query.
    EXPECT_EQ(Body("/a%3Fb.txt"), "question");
}

TEST_F(StaticFilesHttp, ConditionalGet) {
    const std::string lm = LastModifiedOf("a.txt");
    // The exact 304 answer ends with a single space after the empty line.
    EXPECT_EQ(Get("/a.txt", "If-Modified-Since: " + lm + "\r\n"),
              "HTTP/1.0 304 Not modified\r\nConnection: close\r\n\r\n ");
    // Text after a semicolon following the date is ignored, but an upper-cased date no longer
    // matches and the file is sent with 200.
    EXPECT_TRUE(Get("/a.txt", "If-Modified-Since: " + lm + "; length=1000\r\n")
                    .starts_with("HTTP/1.0 304"));
    EXPECT_TRUE(
        Get("/a.txt", "If-Modified-Since: " + AsciiUpper(lm) + "\r\n").starts_with("HTTP/1.0 200"));
}

TEST_F(StaticFilesHttp, RangesAndAcceptRanges) {
    const std::string answer = Get("/a.txt", "Range: bytes=100-199\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 206 Partial Content\r\n"));
    EXPECT_NE(answer.find("Content-Length: 100\r\nContent-Range: bytes 100-199/1000\r\n"),
              std::string::npos);
    // Accept-Ranges is absent from a.txt (1000 bytes) and small.bin (10000) but present on mid.bin
    // (20000); a range request is still honoured on a.txt.
    EXPECT_EQ(answer.find("Accept-Ranges"), std::string::npos);
    EXPECT_EQ(Body("/a.txt", "Range: bytes=100-199\r\n"), Digits(1000).substr(100, 100));
    EXPECT_NE(Get("/mid.bin").find("Accept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_EQ(Get("/small.bin").find("Accept-Ranges"), std::string::npos);
    // A suffix of 70000 bytes of 600000 starts at offset 600000-70000=530000.
    EXPECT_EQ(Body("/big.bin", "Range: bytes=-70000\r\n"), Digits(600000).substr(530000));
}

TEST_F(StaticFilesHttp, LargeFilesStreamWholeAndHeadReadsNothing) {
    EXPECT_EQ(Body("/big.bin"), Digits(600000));
    const std::string head = Exchange(server_->Port, "HEAD /big.bin HTTP/1.0\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 600000\r\n"), std::string::npos);
    // HEAD reports the full length, and its body is only the single trailing space.
    EXPECT_TRUE(head.ends_with("\r\n\r\n "));
}

TEST_F(StaticFilesHttp, FourthLargeTransferToOnePeerIsRefused) {
    SetSpeedLimit(2);  // keep the first three running
    std::vector<int> running;
    for (int i = 0; i < 3; ++i) {
        running.push_back(test::Connect(server_->Port));
        test::SendAll(running.back(), "GET /big.bin HTTP/1.0\r\n\r\n");
    }
    // Gives the three downloads time to get past their heads into the throttled transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(
        Get("/big.bin"),
        "HTTP/1.0 503 Service Unavailable\r\nServer: morvi/1.3 (Win32)\r\nContent-Type: "
        "text/plain\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\ntemporary overload");
    EXPECT_TRUE(Get("/a.txt").starts_with("HTTP/1.0 200"));  // small files are not counted
    for (int s : running)
        close(s);
    // Only once the server is idle again may a large file be requested and answered with 206.
    EXPECT_TRUE(test::WaitIdle(*server_));
    SetSpeedLimit(0);
    EXPECT_TRUE(Get("/big.bin", "Range: bytes=0-99\r\n").starts_with("HTTP/1.0 206"));
}

TEST_F(StaticFilesHttp, FileTruncatedWhileStreamingEndsShort) {
    SetSpeedLimit(2);
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET /big.bin HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The file shrinks to 40000 bytes after the head has announced 600000.
    ASSERT_EQ(truncate((root_.Path() + "big.bin").c_str(), 40000), 0);
    // Lifting the limit lets the shortened transfer end quickly; the read is bounded at 30
    // seconds.
    SetSpeedLimit(0);
    std::string head, body;
    SplitAnswer(test::ReadAll(s, std::chrono::seconds(30)), head, body);
    close(s);
    EXPECT_NE(head.find("Content-Length: 600000"), std::string::npos);
    EXPECT_LT(body.size(), 600000u);
}

// Reads one answer: its head whole, of its body only the byte count and the
// last bytes.
struct TCountedAnswer {
    // The head includes its closing empty line.
    std::string Head;
    // Counts every body byte received, whether read or dropped.
    uint64_t BodyBytes = 0;
    // The last tailBytes bytes of the body, or fewer if the body is shorter.
    std::string Tail;
};

// Body bytes before the last tailBytes of a body of bodySize are dropped in
// the kernel unread.
TCountedAnswer ReadCounted(int s, uint64_t bodySize, size_t tailBytes) {
    TCountedAnswer answer;
    std::string buffer;
    char chunk[65536];
    for (;;) {
        // Nothing is dropped until the head is known. With a body of 3221225472 bytes, a tail of
        // 16 and 100 bytes already counted, the skip is 3221225472-16-100=3221225356.
        const uint64_t skip = answer.Head.empty() || answer.BodyBytes + tailBytes >= bodySize
                                  ? 0
                                  : bodySize - tailBytes - answer.BodyBytes;
        if (skip > 0) {
            // On Linux TCP, MSG_TRUNC with a null buffer discards the bytes and returns their
            // count; each call is capped at 16 MiB.
            const ssize_t n = recv(s, nullptr, std::min<uint64_t>(skip, 1 << 24), MSG_TRUNC);
            if (n <= 0) break;
            answer.BodyBytes += static_cast<uint64_t>(n);
            continue;
        }
        const ssize_t n = recv(s, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        if (answer.Head.empty()) {
            buffer.append(chunk, static_cast<size_t>(n));
            const size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            // Any bytes after the head in the same chunk stay in buffer as body.
            answer.Head = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
        } else {
            buffer.append(chunk, static_cast<size_t>(n));
        }
        answer.BodyBytes += buffer.size();
        // A piece shorter than the tail is prefixed with the previous tail, so the last bytes can
        // span chunk boundaries.
        if (buffer.size() < tailBytes) buffer.insert(0, answer.Tail);
        answer.Tail = buffer.substr(buffer.size() - std::min(buffer.size(), tailBytes));
        buffer.clear();
    }
    return answer;
}

// A sparse file of 3 GiB (no disk space) with a mark in its last bytes.
constexpr uint64_t kHugeSize = 3ull << 30;
// 16 bytes: "bytes=-16" must return exactly this text.
constexpr std::string_view kHugeMark = "end of the video";

TEST_F(StaticFilesHttp, FilesBeyondTwoGibibytesAreServedWholeAndByRange) {
    const std::string path = root_.Write("huge.mp4", "");
    // Truncate extends the empty file without writing data.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kHugeSize)), 0);
    {
        // Opening with both in and out keeps the file at its full length instead of truncating it.
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(kHugeSize - kHugeMark.size()));
        out << kHugeMark;
    }
    const std::string head = Exchange(server_->Port, "HEAD /huge.mp4 HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(head.starts_with("HTTP/1.0 200 Ok\r\n")) << head;
    EXPECT_NE(head.find("Accept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Length: 3221225472\r\n"), std::string::npos) << head;

    EXPECT_EQ(Body("/huge.mp4", "Range: bytes=-16\r\n"), kHugeMark);
    // Start 3221225460 is 12 bytes before the end, so Content-Length is 12 and the body is the
    // mark without its first 4 bytes.
    const std::string tail = Get("/huge.mp4", "Range: bytes=3221225460-\r\n");
    EXPECT_NE(tail.find("Content-Length: 12\r\nContent-Range: bytes "
                        "3221225460-3221225471/3221225472\r\n"),
              std::string::npos)
        << tail;
    EXPECT_TRUE(tail.ends_with(kHugeMark.substr(4)));

    const int s = test::Connect(server_->Port);
    ASSERT_TRUE(test::SendAll(s, "GET /huge.mp4 HTTP/1.0\r\n\r\n"));
    // Reads the whole 3 GiB body, keeping only the last 16 bytes.
    const TCountedAnswer whole = ReadCounted(s, kHugeSize, kHugeMark.size());
    close(s);
    EXPECT_TRUE(whole.Head.starts_with("HTTP/1.0 200 Ok\r\n")) << whole.Head;
    EXPECT_EQ(whole.BodyBytes, kHugeSize);
    EXPECT_EQ(whole.Tail, kHugeMark);
}

}  // namespace
}  // namespace palvex

namespace palvex {
namespace {

size_t BigFileConnections(const THttpServer& server) {
    // Counts the connections whose BigFile flag is set, under the list's lock so the set does not
    // change during the walk.
    std::lock_guard lock(server.Connections->Lock);
    size_t n = 0;
    for (const THttpServerThread* conn : server.Connections->Items)
        n += conn->BigFile;
    return n;
}

TEST_F(StaticFilesHttp, ClientResetDuringLargeTransferEndsItsThread) {
    SetSpeedLimit(2);
    const int s = test::Connect(server_->Port);
    test::SendAll(s, "GET /big.bin HTTP/1.0\r\n\r\n");
    char buf[512];
    // One received piece proves the transfer has begun before the count is checked.
    ASSERT_GT(recv(s, buf, sizeof buf, 0), 0);
    EXPECT_EQ(BigFileConnections(*server_), 1u);
    struct linger hard = {1, 0};
    // A linger time of zero makes close send a reset instead of a normal close.
    setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(s);
    EXPECT_TRUE(test::WaitIdle(*server_, std::chrono::seconds(5)));
    EXPECT_EQ(BigFileConnections(*server_), 0u);
}

TEST_F(StaticFilesHttp, StopWithTwoHundredConnectionsOpen) {
    SetSpeedLimit(1);
    server_->IdleTimeout = 30;  // readers must end by the stop, not by their time-out
    std::vector<int> clients;
    // Odd clients send a head without its closing empty line, so they stay in head reading; even
    // ones receive mid.bin at limit 1.
    for (int i = 0; i < 200; ++i) {
        const int s = test::Connect(server_->Port);
        ASSERT_GE(s, 0);
        // Half are still sending their head, half receive a throttled answer.
        test::SendAll(s, i % 2 ? "GET /a.txt HTTP/1.0\r\n" : "GET /mid.bin HTTP/1.0\r\n\r\n");
        clients.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    StopServer(*server_);
    // Stop must end all 200 in under 7 seconds and leave no connection behind.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    EXPECT_EQ(detail::ConnectionCount(*server_), 0u);
    for (int s : clients)
        close(s);
}

}  // namespace
}  // namespace palvex
