// The log store without a window: lines, items, progress, pruning and the
// user's actions, also from many threads at once.

#include "shell/logscreen/store/LogStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/Codecs.h"
#include "server/LogText.h"
#include "server/SpeedLimit.h"

namespace palvex {
namespace {

// Builds one connection as the server would hand it to the store, with defaults for a finished
// 1000-byte GET; each instance owns its own server object.
struct Conn {
    explicit Conn(uint32_t length = 1000, uint8_t method = kMethodGet, uint8_t status = rsOk,
                  int32_t number = 1) {
        conn.HeaderLength = length;
        conn.Method = method;
        conn.Status = status;
        conn.ConnectionNo = number;
        conn.Path = u"datei.bin";
        conn.Headers = {"GET /datei.bin HTTP/1.0", "Host: h"};
        conn.ResponseHeader = "HTTP/1.0 200 OK\r\n";
    }
    THttpServer server;
    THttpServerThread conn{server, -1, ParseIPv4("10.0.0.9")};
};

// The hook a transfer with progress gets (the feed's, in the program).
void ProgressHook(THttpServerThread&) {}

class LogStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // LogRequest reads the global speed limit, so every test starts without one; with a limit
        // of 1, even a 7000-byte transfer gets the progress display.
        GlobalSpeedLimit = 0;
        // Transfers that get a progress display are handed this hook, which lets the tests check
        // OnProgress against its address.
        store.SetProgressHook(&ProgressHook);
    }
    void TearDown() override { GlobalSpeedLimit = 0; }

    TLogLine Last() const { return store.Snapshot().Lines.back(); }
    size_t LineCount() const { return store.Snapshot().Lines.size(); }
    // Does what a connection thread does while sending, so the store sees the same calls as in the
    // program.
    void Report(Conn& c, uint16_t percent) {
        c.conn.Progress = percent;
        store.UpdateProgress(c.conn);
    }

    TLogStore store;
};

TEST_F(LogStoreTest, RequestLineTakesTheColumnsAndTheStatus) {
    Conn ok;
    ok.conn.UserName = "abcdefghijklmnopqrst";
    store.LogRequest(ok.conn);
    TLogLine line = Last();
    EXPECT_EQ(line.Kind, TLogKind::Request);
    // A twenty-character user name is cut to fourteen characters plus a dot.
    EXPECT_EQ(line.Client, "abcdefghijklmn.");
    EXPECT_EQ(line.Path, "datei.bin");
    EXPECT_EQ(line.Status, "");
    EXPECT_EQ(line.Colour, TStatusColour::Black);
    EXPECT_EQ(line.Time.size(), 14u);

    Conn missing(100, kMethodGet, rsNotFound);
    store.LogRequest(missing.conn);
    EXPECT_EQ(Last().Status, "not");
    EXPECT_EQ(Last().Colour, TStatusColour::DarkRed);
    // Skipping the 14-character time column leaves the client, status and path columns in their
    // fixed widths.
    EXPECT_EQ(LogLineText(Last()).substr(14), "  10.0.0.9         not        datei.bin");

    Conn quiet;
    quiet.conn.NoLog = true;
    store.LogRequest(quiet.conn);
    // A connection marked NoLog adds no line, so the count stays at the two logged before.
    EXPECT_EQ(LineCount(), 2u);
}

TEST_F(LogStoreTest, LargeTransfersGetTheProgressDisplayByTheLimitInForce) {
    // Without a limit, 70000 bytes is large enough for a progress display and 60000 is not; a HEAD
    // request of the same size shows "head" in grey instead.
    Conn big(70000), small(60000), head(70000, kMethodHead);
    store.LogRequest(big.conn);
    EXPECT_EQ(Last().Status, "0 %");
    EXPECT_EQ(Last().Colour, TStatusColour::Blue);
    EXPECT_EQ(big.conn.OnProgress, &ProgressHook);
    EXPECT_NE(big.conn.LogItem, nullptr);
    store.LogRequest(small.conn);
    EXPECT_EQ(Last().Status, "");
    EXPECT_EQ(small.conn.OnProgress, nullptr);
    store.LogRequest(head.conn);
    EXPECT_EQ(Last().Status, "head");
    EXPECT_EQ(Last().Colour, TStatusColour::Grey);

    GlobalSpeedLimit = 1;
    Conn limited(7000);
    store.LogRequest(limited.conn);
    EXPECT_EQ(Last().Status, "0 %");
    EXPECT_EQ(limited.conn.SpeedLimit, 1);
    // Items are handed out in logging order, so the fourth request holds item 3, which records the
    // limit in force.
    EXPECT_EQ(store.Item(3).SpeedLimit, 1);
}

TEST_F(LogStoreTest, ProgressRisesThenEndsEmpty) {
    Conn big(70000);
    store.LogRequest(big.conn);
    const uint64_t before = store.Snapshot().Version;
    Report(big, 0);
    // A report of 0 percent matches the starting "0 %", so the version does not move; an unchanged
    // 37 later leaves it unchanged too, which lets the window skip redrawing.
    EXPECT_EQ(store.Snapshot().Version, before);
    Report(big, 37);
    EXPECT_EQ(Last().Status, "37%");
    const uint64_t at37 = store.Snapshot().Version;
    Report(big, 37);
    EXPECT_EQ(store.Snapshot().Version, at37);
    // A report of 101 marks the end: the status is cleared, the line stays blue and the item is no
    // longer active.
    Report(big, 101);
    EXPECT_EQ(Last().Status, "");
    EXPECT_EQ(Last().Colour, TStatusColour::Blue);
    EXPECT_FALSE(store.Item(0).Active);
}

TEST_F(LogStoreTest, StreamedAnswerShowsBytesSentAndCanBeAborted) {
    // A streamed answer has no known length, yet it still gets the hook; its status shows bytes
    // sent instead of percent.
    Conn zip(0);
    zip.conn.Streamed = true;
    store.LogRequest(zip.conn);
    EXPECT_EQ(zip.conn.OnProgress, &ProgressHook);
    EXPECT_EQ(Last().Status, "0 %");
    zip.conn.BodyBytesSent = 5 * 1024 * 1024;
    Report(zip, 99);
    // 5 × 1024 × 1024 bytes show as 5120 kb, while 300 × 1024 × 1024 switch to the MB unit.
    EXPECT_EQ(Last().Status, "5120 kb");
    zip.conn.BodyBytesSent = 300 * 1024 * 1024;
    Report(zip, 99);
    EXPECT_EQ(Last().Status, "300 MB");
    EXPECT_TRUE(store.Item(0).Active);
    store.RequestAbort(Last().Id);
    // An abort request only reaches the connection on its next report, which sets Abort and turns
    // the status to "halt".
    Report(zip, 99);
    EXPECT_TRUE(zip.conn.Abort);
    EXPECT_EQ(Last().Status, "halt");

    Conn done(0);
    done.conn.Streamed = true;
    store.LogRequest(done.conn);
    done.conn.BodyBytesSent = 2048;
    // 2048 bytes sent give "2 kb" at the end, while a non-streamed transfer would clear its
    // status.
    Report(done, 101);  // the end keeps the amount
    EXPECT_EQ(Last().Status, "2 kb");
    EXPECT_FALSE(store.Item(1).Active);
}

TEST_F(LogStoreTest, LimitAndAbortActBeforeTheFirstPercent) {
    Conn big(10'000'000);
    store.LogRequest(big.conn);
    const uint64_t id = Last().Id;
    // A limit and an abort set before any percent is shown still reach the connection at the first
    // report of 0.
    store.SetLimit(id, 1);
    Report(big, 0);
    EXPECT_EQ(big.conn.SpeedLimit, 1);
    EXPECT_FALSE(big.conn.Abort);

    store.RequestAbort(id);
    Report(big, 0);
    EXPECT_TRUE(big.conn.Abort);
    EXPECT_EQ(Last().Status, "halt");
    EXPECT_EQ(Last().Colour, TStatusColour::Black);
    Report(big, 101);  // the final report keeps the halt
    EXPECT_EQ(Last().Status, "halt");
}

TEST_F(LogStoreTest, AReusedItemIgnoresTheLateReportOfItsFormerConnection) {
    // With room for three lines, three messages push out the finished request and free its item
    // for the next request.
    store.SetViewHeight(3 * kLogLineHeight);
    Conn first(70000, kMethodGet, rsOk, 1);
    store.LogRequest(first.conn);
    Report(first, 100);  // finished: the line may now be pruned
    store.LogMessage("a", TLogKind::Green);
    store.LogMessage("b", TLogKind::Green);
    store.LogMessage("c", TLogKind::Green);  // pushes out the finished line and frees item 0
    Conn second(70000, kMethodGet, rsOk, 2);
    store.LogRequest(second.conn);
    ASSERT_EQ(second.conn.LogItem, first.conn.LogItem);

    // The late end report of the first connection must not end the second transfer that now holds
    // the same item, so the status stays "0 %" and the item stays active.
    Report(first, 101);
    EXPECT_EQ(Last().Status, "0 %");
    EXPECT_TRUE(store.Item(0).Active);
    store.RequestAbort(Last().Id);
    // The abort applies to the line's current connection only; the former connection's report does
    // not pick it up.
    Report(first, 50);
    EXPECT_FALSE(first.conn.Abort);
    Report(second, 50);
    EXPECT_TRUE(second.conn.Abort);
}

TEST_F(LogStoreTest, PruningKeepsTheViewHeightButNotRunningOrKeptLines) {
    store.SetViewHeight(5 * kLogLineHeight);
    for (int i = 0; i < 20; ++i) {
        store.LogMessage(std::to_string(i), TLogKind::Green);
        // The line count never exceeds the five lines the view height allows; after twenty
        // messages the first one left is "15" (20 − 5).
        EXPECT_LE(LineCount(), 5u);
    }
    EXPECT_EQ(store.Snapshot().Lines.front().Path, "15");

    Conn running(70000);
    store.LogRequest(running.conn);
    // The line picked here is a message, not the running transfer, so the kept flag is what holds
    // it against the pruning.
    const uint64_t kept = store.Snapshot().Lines[1].Id;
    ASSERT_TRUE(store.ToggleKeep(kept));
    for (int i = 0; i < 20; ++i)
        store.LogMessage("x", TLogKind::Red);
    const TLogSnapshot snap = store.Snapshot();
    ASSERT_EQ(snap.Lines.size(), 5u);
    EXPECT_EQ(snap.Lines[0].Id, kept);
    EXPECT_EQ(snap.Lines[0].Kind, TLogKind::Kept);
    // Twenty more messages cannot remove the kept line or the running transfer; only messages give
    // way, and the kept line, now first, takes the Kept kind.
    EXPECT_EQ(snap.Lines[1].Status, "0 %");
}

TEST_F(LogStoreTest, ASelectedLineAndTheLinesAboveItStayWhileThePopupIsOpen) {
    store.SetViewHeight(4 * kLogLineHeight);
    for (int i = 0; i < 4; ++i)
        store.LogMessage(std::to_string(i), TLogKind::Green);
    const uint64_t selected = store.Snapshot().Lines[2].Id;
    store.Select(selected, true);
    // While the popup is open the selected line and those above it stay, so the line count holds
    // at four and the newer lines are what give way.
    EXPECT_EQ(store.PreparePopup().LineId, selected);  // stops pruning above
    for (int i = 0; i < 50; ++i)
        store.LogMessage("new", TLogKind::Green);
    TLogSnapshot snap = store.Snapshot();
    ASSERT_EQ(snap.Lines.size(), 4u);
    EXPECT_EQ(snap.Lines[0].Path, "0");
    EXPECT_EQ(snap.Lines[2].Id, selected);
    EXPECT_EQ(snap.Selected, selected);

    // A second left click on the selected line lets pruning start at the top again, so "0" goes
    // first.
    store.Select(selected, true);  // a left click: pruning from the top again
    store.LogMessage("new", TLogKind::Green);
    snap = store.Snapshot();
    EXPECT_EQ(snap.Lines[0].Path, "1");
}

TEST_F(LogStoreTest, KeepColoursTheLineAndUnkeepRestoresAMessageColour) {
    store.LogMessage("gestartet", TLogKind::Green);
    const uint64_t id = Last().Id;
    store.Select(id, false);
    EXPECT_FALSE(store.PreparePopup().KeepChecked);
    // Keeping changes the line's kind to Kept; undoing it must restore the message's own kind
    // (Green here), not a default.
    store.ToggleKeep(id);
    EXPECT_EQ(Last().Kind, TLogKind::Kept);
    EXPECT_TRUE(store.PreparePopup().KeepChecked);
    store.ToggleKeep(id);
    EXPECT_EQ(Last().Kind, TLogKind::Green);
}

TEST_F(LogStoreTest, TidyRemovesEverythingButRunningTransfers) {
    Conn running(70000), done(100);
    store.LogRequest(running.conn);
    store.LogRequest(done.conn);
    store.LogMessage("m", TLogKind::Red);
    store.ToggleKeep(Last().Id);
    store.Select(Last().Id, false);
    // Tidy drops finished requests, messages and kept lines, clears the selection and frees their
    // items (1 and 2); only the running transfer stays.
    store.Tidy();
    const TLogSnapshot snap = store.Snapshot();
    ASSERT_EQ(snap.Lines.size(), 1u);
    EXPECT_EQ(snap.Lines[0].Status, "0 %");
    EXPECT_EQ(snap.Selected, 0u);
    EXPECT_FALSE(store.Item(1).InUse);
    EXPECT_FALSE(store.Item(2).InUse);
}

TEST_F(LogStoreTest, PopupOffersWhatTheLineAllows) {
    // With no selection, LineId is 0 and nothing can be copied.
    EXPECT_EQ(store.PreparePopup().LineId, 0u);
    EXPECT_FALSE(store.PreparePopup().CopyEnabled);

    Conn big(70000);
    store.LogRequest(big.conn);
    store.Select(Last().Id, false);
    TLogPopup popup = store.PreparePopup();
    EXPECT_TRUE(popup.CopyEnabled && popup.KeepEnabled && popup.LimitsEnabled);
    EXPECT_TRUE(popup.AbortEnabled && popup.InfoEnabled);
    // 70000 / 1024 = 68.4, which rounds to "68 kb".
    EXPECT_EQ(popup.InfoCaption, "68 kb");
    EXPECT_EQ(popup.Limit, 0);
    store.SetLimit(popup.LineId, 2);
    store.RequestAbort(popup.LineId);
    popup = store.PreparePopup();
    EXPECT_EQ(popup.Limit, 2);
    // Once an abort has been requested, the popup no longer offers it.
    EXPECT_FALSE(popup.AbortEnabled);
    Report(big, 101);
    popup = store.PreparePopup();
    EXPECT_FALSE(popup.LimitsEnabled);
    EXPECT_TRUE(popup.KeepEnabled);
    // The finished transfer still marks the limit it ran with.
    EXPECT_TRUE(popup.LimitShown);
    EXPECT_EQ(popup.Limit, 2);
    store.LogMessage("Meldung", TLogKind::Green);
    store.Select(Last().Id, false);
    // A message line has no limit to mark.
    EXPECT_FALSE(store.PreparePopup().LimitShown);
}

TEST_F(LogStoreTest, SizeCaptionRoundsToKilobytes) {
    // Sizes round to the nearest kilobyte with halves going up: 511 / 1024 ≈ 0.499 gives 0 and 512
    // gives exactly 0.5, which becomes 1; a size of 0 gives a text in place of a number.
    EXPECT_EQ(SizeCaption(0), "keine Informationen");
    EXPECT_EQ(SizeCaption(511), "0 kb");
    EXPECT_EQ(SizeCaption(512), "1 kb");
    EXPECT_EQ(SizeCaption(1535), "1 kb");
    EXPECT_EQ(SizeCaption(1536), "2 kb");
}

TEST_F(LogStoreTest, CopyAndHeaderTexts) {
    Conn c;
    c.conn.RequestBody = "a=1";
    store.LogRequest(c.conn);
    const TLogLine line = Last();
    // The copy is time, client and path, each joined by two spaces; a message has an empty client
    // column, which leaves four spaces.
    EXPECT_EQ(store.CopyText(line.Id), line.Time + "  10.0.0.9  datei.bin");
    EXPECT_EQ(store.HeadersText(line.Id),
              "GET /datei.bin HTTP/1.0\r\nHost: h\r\n\r\na=1\r\n\r\n\r\nHTTP/1.0 200 OK\r\n");
    store.LogMessage("nur Text", TLogKind::Green);
    EXPECT_EQ(store.HeadersText(Last().Id), "");
    EXPECT_EQ(store.CopyText(Last().Id), Last().Time + "    nur Text");
    store.Tidy();
    // After Tidy the line is gone, so its id yields an empty copy text.
    EXPECT_EQ(store.CopyText(line.Id), "");
}

TEST_F(LogStoreTest, ExhaustedPoolStillLogsLinesWithoutControls) {
    // A view height of 1000 lines keeps pruning out of this test.
    store.SetViewHeight(1000 * kLogLineHeight);
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < 101; ++i) {
        conns.push_back(std::make_unique<Conn>(70000, kMethodGet, rsOk, i + 1));
        store.LogRequest(conns.back()->conn);
    }
    // The 101st running transfer finds no free item, so its line has Item -1, no status and no
    // hook.
    EXPECT_EQ(Last().Item, -1);
    EXPECT_EQ(Last().Status, "");
    EXPECT_EQ(conns.back()->conn.OnProgress, nullptr);
    store.Select(Last().Id, false);
    const TLogPopup popup = store.PreparePopup();
    EXPECT_TRUE(popup.CopyEnabled);
    // A line without an item can only be copied; keeping it fails.
    EXPECT_FALSE(popup.KeepEnabled || popup.LimitsEnabled || popup.AbortEnabled);
    EXPECT_FALSE(store.ToggleKeep(popup.LineId));

    for (auto& c : conns)
        Report(*c, 101);
    store.Tidy();
    Conn again(70000, kMethodGet, rsOk, 500);
    store.LogRequest(again.conn);
    // Once every transfer has ended and Tidy has freed the items, the pool is usable again from
    // item 0.
    EXPECT_EQ(Last().Item, 0);
    EXPECT_EQ(Last().Status, "0 %");
}

TEST_F(LogStoreTest, SmallImagesCanBeLeftOut) {
    Conn icon(2000), photo(70000), page(2000);
    icon.conn.ContentType = photo.conn.ContentType = "image/png";
    page.conn.ContentType = "text/html";
    store.SetLogSmallImages(false);
    store.LogRequest(icon.conn);
    store.LogRequest(photo.conn);
    store.LogRequest(page.conn);
    // With small images left out, the 2000-byte PNG is dropped; the 70000-byte PNG and the small
    // HTML page are still logged, and the photo comes first.
    ASSERT_EQ(LineCount(), 2u);
    EXPECT_EQ(store.Snapshot().Lines[0].Status, "0 %");
    store.SetLogSmallImages(true);
    store.LogRequest(icon.conn);
    EXPECT_EQ(LineCount(), 3u);
}

// Runs under ThreadSanitizer too: connection threads log and report while the
// window thread reads snapshots and works the popup.
// The window drops its observer while connection threads log: once
// SetObserver returns, the old observer (and what it points to) is never
// reached again, so the window may free it at once.
TEST_F(LogStoreTest, ADroppedObserverIsNeverCalledAgain) {
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; !stop; ++r) {
                // Connection numbers are distinct per thread and round as long as a thread stays
                // under 100000 rounds.
                Conn c(100, kMethodGet, rsOk, t * 100000 + r + 1);
                store.LogRequest(c.conn);
            }
        });
    int lateCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto alive = std::make_unique<std::atomic<int>>(0);
        std::atomic<int>* calls = alive.get();
        store.SetObserver([calls] { calls->fetch_add(1); });
        // Waits until the new observer has been called once, so it is known to be reached before
        // it is dropped.
        while (calls->load() == 0)
            std::this_thread::yield();
        store.SetObserver(nullptr);
        const int seen = calls->load();
        std::this_thread::yield();
        // Any rise in the count after SetObserver(nullptr) has returned would be a call to a
        // dropped observer.
        lateCalls += calls->load() - seen;
        // Freeing the counter here means a late call would touch freed memory.
        alive.reset();  // what a window frees with its model
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(lateCalls, 0);
}

TEST_F(LogStoreTest, FiftyThreadsLogAtOnce) {
    store.SetViewHeight(30 * kLogLineHeight);
    constexpr int kThreads = 50, kRequests = 40;
    std::atomic<bool> done{false};
    // Plays the window: it keeps selecting the newest line and works the popup, limit, copy and
    // header texts while the connection threads log.
    std::thread window([&] {
        while (!done) {
            const TLogSnapshot snap = store.Snapshot();
            if (!snap.Lines.empty()) {
                store.Select(snap.Lines.back().Id, false);
                const TLogPopup popup = store.PreparePopup();
                store.SetLimit(popup.LineId, 2);
                store.CopyText(popup.LineId);
                store.HeadersText(popup.LineId);
            }
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRequests; ++r) {
                // Odd rounds log 70000-byte transfers that take an item; even rounds log 100-byte
                // ones; the reports 0, 50 and 101 end each transfer.
                Conn c(r % 2 ? 70000 : 100, kMethodGet, rsOk, t * kRequests + r + 1);
                store.LogRequest(c.conn);
                for (uint16_t p : {0, 50, 101}) {
                    c.conn.Progress = p;
                    store.UpdateProgress(c.conn);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    done = true;
    window.join();
    const TLogSnapshot snap = store.Snapshot();
    // Lines above a selected line stay, and how many were above it when the window
    // thread selected depends on scheduling; what must hold is that every line is
    // one that was logged and the pool's items are all given back below.
    EXPECT_LE(snap.Lines.size(), static_cast<size_t>(kThreads * kRequests));
    size_t inUse = 0;
    for (size_t i = 0; i < kLogItemCount; ++i) {
        const TLogItem item = store.Item(i);
        inUse += item.InUse;
        EXPECT_FALSE(item.Active);
    }
    size_t withItem = 0;
    for (const TLogLine& line : snap.Lines)
        withItem += line.Item >= 0;
    // Every item still in use must belong to a line that is still shown, so no item leaks from the
    // concurrent pruning.
    EXPECT_EQ(inUse, withItem);
}

}  // namespace
}  // namespace palvex
