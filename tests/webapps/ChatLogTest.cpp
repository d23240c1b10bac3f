/*
 * Tests the chat log. Each chat message becomes a semicolon-separated line in a per-day file below
 * the folder given to SetChatLogFolder. Lines wait in a buffer slot from OpenLogBuffer until a day
 * or month change, the time or size limit, or FlushAllLogBuffers writes them. Failed writes keep
 * at most kLogKeepBytes waiting, count the lines they drop, and report through OnLogWriteFailure.
 * The messages, the log folder, the buffers and the store's LogIndex and LogDay are global, so the
 * fixture resets them under HookLock before and after each test.
 */
#include "server/LogBuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>

#include "server/HttpServer.h"
#include "support/TempDir.h"
#include "webapps/Chat.h"
#include "webapps/ChatPages.h"
#include "webapps/ChatStore.h"

namespace palvex {
namespace {

constexpr std::string_view kHeader = "Date;Time;Room;ID;Nickname;Text\r\n";

// The lambda narrows each int to uint16_t because brace initialization rejects a narrowing
// conversion from int. The two fields passed as zero are never set by these tests.
TSystemTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    auto u = [](int v) { return static_cast<uint16_t>(v); };
    return TSystemTime{u(y), u(mo), 0, u(d), u(h), u(mi), u(s), 0};
}

class ChatLogTest : public ::testing::Test {
  protected:
    // Messages are deleted and the folder is set before the buffers are cleared. LogIndex is set
    // to -1 after ClearLogBuffers so the store does not keep a slot index that was just cleared.
    void SetUp() override {
        std::lock_guard lock(HookLock);
        DeleteChatMessages();
        SetChatLogFolder(dir.Path());
        detail::ClearLogBuffers();
        ChatStore().LogIndex = -1;
    }
    // LogDay is also reset here, so the next test starts without a day carried over from this one.
    void TearDown() override {
        std::lock_guard lock(HookLock);
        detail::ClearLogBuffers();
        ChatStore().LogIndex = -1;
        ChatStore().LogDay = 0;
        DeleteChatMessages();
    }
    test::TempDir dir;
};

// The year gets its own folder. The file name is not zero-padded (2024-3-5), while the date inside
// the line is (2024-03-05).
TEST_F(ChatLogTest, MessagesOfEachDayGoToTheirOwnFile) {
    EXPECT_EQ(ChatLogFileName(At(2025, 12, 31, 0, 0)),
              dir.Path() + "ChatLog2025/Chat_2025-12-31.log");
    const TSystemTime post = GetSystemTimeUtc();
    // Characters such as '<' go into the log unescaped.
    AddChatMessageAt(u"Bo", u"a<b", post, At(2024, 3, 5, 23, 59, 58));
    const std::string first = std::string(kHeader) + "2024-03-05;23:59:58;;;Bo;a<b\r\n";
    EXPECT_EQ(dir.Read("ChatLog2024/Chat_2024-3-5.log"), first);  // the first line goes at once
    // A field that holds ';' is quoted. A field with quote marks but no ';' is left as it is, as
    // the third message shows.
    AddChatMessageAt(u"B;o", u"x;y", post, At(2024, 3, 5, 23, 59, 59));
    AddChatMessageAt(u"\u00DF", u"say \"hi\"", post, At(2024, 3, 6, 0, 0, 1));
    // The day change wrote the first day's waiting line.
    EXPECT_EQ(dir.Read("ChatLog2024/Chat_2024-3-5.log"),
              first + "2024-03-05;23:59:59;;;\"B;o\";\"x;y\"\r\n");
    // The second day's line is still waiting until this flush. Its nickname is written as UTF-8
    // bytes.
    FlushAllLogBuffers();
    EXPECT_EQ(dir.Read("ChatLog2024/Chat_2024-3-6.log"),
              std::string(kHeader) + "2024-03-06;00:00:01;;;\xC3\x9F;say \"hi\"\r\n");
}

TEST_F(ChatLogTest, LinesWaitFiveMinutesOrSixteenKilobytes) {
    // The slot takes its header and line end from the first open. The second open uses the same
    // path in different case and gets the same slot back, so paths are compared without case.
    const int slot = OpenLogBuffer(dir.Path() + "a/b.log", "H\n", "\n");
    EXPECT_EQ(OpenLogBuffer(dir.Path() + "A/B.LOG", "", ""), slot);
    AppendLogLine(slot, "1", At(2024, 1, 10, 12, 0, 0));
    AppendLogLine(slot, "2", At(2024, 1, 10, 12, 5, 0));
    // Line "2" comes exactly five minutes after the first line and still waits. Line "3", one
    // second later, passes the limit, and the new month then writes everything.
    EXPECT_EQ(dir.Read("a/b.log"), "H\n1\n");
    AppendLogLine(slot, "3", At(2024, 1, 10, 12, 5, 1));
    AppendLogLine(slot, "4", At(2024, 1, 1, 0, 0, 0));  // new month
    EXPECT_EQ(dir.Read("a/b.log"), "H\n1\n2\n3\n4\n");
    const std::string big(kLogFlushBytes, 'x');
    AppendLogLine(slot, big, At(2024, 1, 1, 0, 0, 1));
    AppendLogLine(slot, "5", At(2024, 1, 1, 0, 0, 2));
    // The ten bytes are "H\n1\n2\n3\n4\n". A single line of kLogFlushBytes is written at once, and
    // the "5" after it waits.
    EXPECT_EQ(dir.Read("a/b.log").size(), 10 + big.size() + 1);
    // Program end writes what waits.
    FlushAllLogBuffers();
    EXPECT_EQ(dir.Read("a/b.log").substr(10 + big.size() + 1), "5\n");
    CloseLogBuffer(slot);
    // A closed slot is handed out again for the next path opened.
    EXPECT_EQ(OpenLogBuffer(dir.Path() + "c.log", "", ""), slot);
}

// Collects every message passed to OnLogWriteFailure during a test.
std::vector<std::string> g_reports;
void RecordReport(const std::string& message) {
    g_reports.push_back(message);
}

TEST_F(ChatLogTest, UnwritableFolderIsReportedOnceAndItsLinesWrittenLater) {
    g_reports.clear();
    OnLogWriteFailure = RecordReport;
    // A regular file where the folder should be makes every write fail, even as root.
    dir.Write("blocked", "file");
    SetChatLogFolder(dir.Path() + "blocked/");
    const TSystemTime local = GetLocalTimeNow();
    AddChatMessageAt(u"Bo", u"kept", GetSystemTimeUtc(), local);
    {
        // A connection with no socket (-1) is enough to build the messages page. The page still
        // shows the message the log could not write.
        THttpServer server;
        THttpServerThread conn{server, -1, 0};
        std::lock_guard lock(HookLock);
        ChatRequest(conn, u"*chat\\messages.html");
        EXPECT_NE(conn.ResponseBody.find("<td>kept</td>"), std::string::npos);
    }
    AddChatMessageAt(u"Bo", u"second", GetSystemTimeUtc(), local);
    // The second failed write makes no second report.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(ChatLogFileName(local)), std::string::npos) << g_reports[0];
    // Once writable, the next message writes everything that waited.
    std::filesystem::remove(dir.Path() + "blocked");
    // The folder can now be created, and the waiting lines go out in order ahead of the new one.
    AddChatMessageAt(u"Bo", u"third", GetSystemTimeUtc(), local);
    const std::string written = test::TempDir::ReadFile(ChatLogFileName(local));
    EXPECT_TRUE(written.starts_with(kHeader)) << written;
    for (const char* text : {";Bo;kept\r\n", ";Bo;second\r\n", ";Bo;third\r\n"})
        EXPECT_NE(written.find(text), std::string::npos) << text;
    EXPECT_EQ(g_reports.size(), 1u);
    OnLogWriteFailure = nullptr;
}

// A log folder that cannot be made is reported with the reason it could not
// be made, not as the missing folder that follows from it.
TEST_F(ChatLogTest, FolderThatCannotBeMadeIsReportedWithItsCause) {
    // Root ignores the owner permissions, so the folder could be created and nothing would be
    // reported.
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    g_reports.clear();
    OnLogWriteFailure = RecordReport;
    dir.MakeDir("readonly");
    // With read and execute but no write permission, creating the chat log folder inside fails
    // with "Permission denied".
    std::filesystem::permissions(dir.Path() + "readonly", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
    SetChatLogFolder(dir.Path() + "readonly/");
    AddChatMessageAt(u"Bo", u"kept", GetSystemTimeUtc(), GetLocalTimeNow());
    // Write permission is restored before any ASSERT can return early, so TempDir can still remove
    // the folder.
    std::filesystem::permissions(dir.Path() + "readonly", std::filesystem::perms::owner_all);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("(Permission denied)"), std::string::npos) << g_reports[0];
    OnLogWriteFailure = nullptr;
}

TEST_F(ChatLogTest, FailingWritesKeepTheNewestMegabyteAndReportWhatWasLost) {
    g_reports.clear();
    OnLogWriteFailure = RecordReport;
    dir.Write("blocked", "file");
    const int slot = OpenLogBuffer(dir.Path() + "blocked/x.log", "H\n", "\n");
    const std::string line(999, 'x');
    // Each line is 999 'x' plus one digit plus "\n", 1001 bytes in all.
    for (int i = 0; i < 1100; ++i) {
        AppendLogLine(slot, line + std::to_string(i % 10), At(2024, 1, 2, 0, 0, 0));
        // After every append, the waiting text stays within kLogKeepBytes.
        ASSERT_LE(detail::LogBufferSlot(slot).Pending.size(), kLogKeepBytes) << i;
    }
    // Only whole lines fit, kLogKeepBytes / 1001 of them. All the others are counted as lost.
    EXPECT_EQ(detail::LogBufferSlot(slot).LostLines, 1100 - kLogKeepBytes / 1001);
    ASSERT_EQ(g_reports.size(), 1u);
    // At the end lines that still cannot be written are reported, not dropped quietly.
    FlushAllLogBuffers();
    ASSERT_EQ(g_reports.size(), 2u);
    // The last report counts all 1100 lines: the ones dropped earlier plus the ones still waiting
    // that could not be written.
    EXPECT_EQ(g_reports[1], "Chat-Log: 1100 Zeilen verloren (" + dir.Path() + "blocked/x.log)");
    OnLogWriteFailure = nullptr;
}

TEST_F(ChatLogTest, AWriteCutShortLeavesNoPartAndTheRetryWritesEachLineOnce) {
    // Without this, going past RLIMIT_FSIZE would kill the process with SIGXFSZ. Ignored, the
    // write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string path = dir.Path() + "log.txt";
    const int slot = OpenLogBuffer(path, "H\n", "\n");
    AppendLogLine(slot, "first", At(2024, 1, 2, 0, 0, 0));
    ASSERT_EQ(dir.Read("log.txt"), "H\nfirst\n");
    // A file size limit stands in for a full disk: the write stops part-way.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The file already holds 8 bytes, so the 25-byte line goes past the 20-byte limit part-way
    // through.
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    AppendLogLine(slot, "a line that does not fit", At(2024, 1, 2, 0, 10, 0));
    setrlimit(RLIMIT_FSIZE, &saved);
    // The bytes that did get through were removed again, so no partial line stays in the file.
    EXPECT_EQ(dir.Read("log.txt"), "H\nfirst\n");
    AppendLogLine(slot, "next", At(2024, 1, 2, 0, 10, 1));
    // The retry writes the waiting line exactly once, ahead of the new one.
    EXPECT_EQ(dir.Read("log.txt"), "H\nfirst\na line that does not fit\nnext\n");
}

}  // namespace
}  // namespace palvex
