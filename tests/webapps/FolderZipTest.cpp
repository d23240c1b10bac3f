// Folder archives through a real server, read back by unzip and Python's
// zipfile: contents, times, protection, links, and the answers while the
// setting is off.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "common/TextConv.h"
#include "server/AccessControl.h"
#include "server/LogText.h"
#include "server/StaticFiles.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "webapps/DirListing.h"
#include "webapps/FolderZip.h"
#include "webapps/Router.h"

namespace palvex {
namespace {

using test::Exchange;
using test::RunCommand;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAnna = "Authorization: Basic YW5uYTpnZWhlaW0=\r\n";   // anna:geheim
constexpr const char* kWrong = "Authorization: Basic YW5uYTp3cm9uZw==\r\n";  // anna:wrong
// Its own source address: password failures of other suites do not count here.
constexpr uint32_t kSource = 0x7F001801;  // 127.0.24.1
constexpr time_t kSomeTime = 1615000000;  // an even second

// Lists every member as "name size YYYY-MM-DD hh:mm:ss", one a line, after
// reading it whole (which checks its CRC) and comparing it with the file
// below the folder given; "DIFF name" for a member that differs.
constexpr const char* kZipReader = R"PY(
import os, sys, zipfile
archive, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    for i in z.infolist():
        data = z.read(i)
        rel = i.filename.split('/', 1)[1]
        if not i.is_dir() and open(os.path.join(folder, rel), 'rb').read() != data:
            print('DIFF', i.filename)
        print(i.filename, i.file_size, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)
)PY";

// Formats a time in local time, the same form the Python reader prints from a member's date_time.
std::string LocalTimeText(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Sets both access and modification time. AT_SYMLINK_NOFOLLOW would set a link's own times, but
// here it is only used on files and folders.
void SetTime(const std::string& path, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class FolderZip : public ::testing::Test {
  protected:
    // RouteVirtualPath is installed so that "*zip" paths reach the archive code, and the previous
    // router is saved for TearDown. The tree also holds entries a listing leaves out: dot files,
    // .htaccess, a .php file, an empty file and a .git folder.
    void SetUp() override {
        previousRouter_ = VirtualRouter;
        VirtualRouter = RouteVirtualPath;
        root_.Write("pics/a.txt", "alpha");
        root_.Write("pics/sub/b.txt", std::string(200000, 'b'));
        root_.Write("pics/.hidden", "no");
        root_.Write("pics/.htaccess", "no");
        root_.Write("pics/page.php", "no");
        root_.Write("pics/empty.txt", "");
        root_.Write("pics/.git/config", "no");
        root_.Write("pics/secret/s.txt", "for anna");
        // Folder times are set only after all writes, because creating files inside a folder
        // changes its time.
        for (const char* path : {"pics/a.txt", "pics/sub/b.txt", "pics/secret/s.txt"})
            SetTime(root_ / path, kSomeTime);
        SetTime(root_ / "pics/sub", kSomeTime + 60);
        SetTime(root_ / "pics/secret", kSomeTime + 120);
        SetTime(root_ / "pics", kSomeTime + 180);
        server_ = &test::StartTestServer(DispatchRequest);
        server_->Root = Utf8ToWide(root_.Path());
        server_->ListingEnabled = true;
        server_->ZipDownload = true;
        server_->DirectoryListing = std::make_shared<TDirectoryListing>();
    }
    void TearDown() override {
        // The server is stopped before the protection and the router are reset, so no request can
        // see them half-changed.
        StopServer(*server_);
        ApplyProtectedFolders("", "");
        VirtualRouter = previousRouter_;
    }
    std::string Get(const std::string& target, const std::string& extra = "") {
        // HTTP/1.0 makes the server close after the answer, so Exchange reads the answer to its
        // end.
        return Exchange(server_->Port, "GET " + target + " HTTP/1.0\r\n" + extra + "\r\n", kSource);
    }
    // The archive's body saved to a file, and the reader's report of it.
    std::string Fetch(const std::string& target, const std::string& folder,
                      const std::string& extra = "") {
        std::string head, body;
        test::SplitAnswer(Get(target, extra), head, body);
        head_ = head;
        const std::string zip = out_ / "got.zip";
        std::ofstream(zip, std::ios::binary) << body;
        std::ofstream(out_ / "reader.py") << kZipReader;
        // unzip -tqq prints nothing when every member tests clean. Any output is returned at once
        // so it shows in the failing assertion.
        const std::string tested = RunCommand("unzip -tqq " + zip + " 2>&1");
        if (!tested.empty()) return "unzip: " + tested;
        return RunCommand("python3 " + (out_ / "reader.py") + " " + zip + " " + root_ / folder);
    }

    test::TempDir root_;
    test::TempDir out_;
    THttpServer* server_ = nullptr;
    std::string head_;
    TVirtualRouter previousRouter_ = nullptr;
};

TEST_F(FolderZip, HoldsWhatListingsShowWithContentsAndTimes) {
    const std::string report = Fetch("/pics/*zip", "pics/");
    EXPECT_THAT(head_, HasSubstr("HTTP/1.0 200 Ok\r\n"));
    EXPECT_THAT(head_, HasSubstr("Content-Type: application/zip\r\n"));
    EXPECT_THAT(head_, HasSubstr("Content-Disposition: attachment; filename=\"pics.zip\""));
    // The archive is sent without Content-Length, so its end is marked by the closed connection.
    EXPECT_THAT(head_, Not(HasSubstr("Content-Length")));
    const auto at = [](int minutes) { return LocalTimeText(kSomeTime + 60 * minutes); };
    // Only listed entries appear, each folder with its own time, in name order.
    EXPECT_EQ(report, "pics/ 0 " + at(3) + "\npics/a.txt 5 " + at(0) + "\npics/secret/ 0 " + at(2) +
                          "\npics/secret/s.txt 8 " + at(0) + "\npics/sub/ 0 " + at(1) +
                          "\npics/sub/b.txt 200000 " + at(0) + "\n");
}

TEST_F(FolderZip, ProtectedSubfolderOnlyWithCredentials) {
    ApplyProtectedFolders("pics\\secret:Freunde", "anna:geheim:Freunde");
    EXPECT_THAT(Fetch("/pics/*zip", "pics/"), Not(HasSubstr("secret")));
    // Without credentials, or with wrong ones, the protected subfolder is left out of the archive
    // without an error.
    EXPECT_THAT(Fetch("/pics/*zip", "pics/", kWrong), Not(HasSubstr("secret")));
    const std::string granted = Fetch("/pics/*zip", "pics/", kAnna);
    EXPECT_THAT(granted, HasSubstr("pics/secret/s.txt 8 "));
    EXPECT_THAT(granted, Not(HasSubstr("DIFF")));
    // The protected folder itself asks for credentials, as its listing does.
    EXPECT_THAT(Get("/pics/secret/*zip"), HasSubstr("401 Authorization Required"));
    EXPECT_THAT(Fetch("/pics/secret/*zip", "pics/secret/", kAnna), HasSubstr("secret/s.txt 8"));
    // Links into the protected folder ask the same of the client.
    ASSERT_EQ(symlink("secret", (root_ / "pics/door").c_str()), 0);
    ASSERT_EQ(symlink("pics/secret", (root_ / "side").c_str()), 0);
    // The link door leads into the protected folder and is left out like the folder itself.
    EXPECT_THAT(Fetch("/pics/*zip", "pics/"), Not(HasSubstr("s.txt")));
    EXPECT_THAT(Get("/side/*zip"), HasSubstr("401 Authorization Required"));
    EXPECT_THAT(Fetch("/side/*zip", "side/", kAnna), HasSubstr("side/s.txt 8"));
}

TEST_F(FolderZip, LinksAreFollowedOnceAndOnlyInsideTheRoot) {
    test::TempDir outside;
    outside.Write("outside.txt", "not shared");
    ASSERT_EQ(symlink("..", (root_ / "pics/sub/up").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), (root_ / "pics/sub/away").c_str()), 0);
    ASSERT_EQ(symlink((outside / "outside.txt").c_str(), (root_ / "pics/out.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", (root_ / "pics/same.txt").c_str()), 0);
    ASSERT_EQ(symlink("gone.txt", (root_ / "pics/dangling.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((root_ / "pics/pipe").c_str(), 0644), 0);
    const std::string report = Fetch("/pics/*zip", "pics/");
    EXPECT_THAT(report, HasSubstr("pics/same.txt 5 "));  // a link to a file inside
    EXPECT_THAT(report, HasSubstr("pics/sub/b.txt 200000 "));
    // Left out: a link back to a parent (a loop), links leading out of the root, a dangling link
    // and a FIFO. A link to a file inside the root is packed under its own name.
    for (const char* absent : {"up/", "away", "outside", "out.txt", "dangling", "pipe", "DIFF"})
        EXPECT_THAT(report, Not(HasSubstr(absent))) << absent;
    // Reached through a link out of the root: not there.
    ASSERT_EQ(symlink(outside.Path().c_str(), (root_ / "elsewhere").c_str()), 0);
    EXPECT_THAT(Get("/elsewhere/*zip"), HasSubstr("404 Not found"));
}

TEST_F(FolderZip, RootArchiveAndNonAsciiNames) {
    root_.Write("pics/\xC3\xA4rger.txt", "umlaut");
    const std::string report = Fetch("/*zip", "");
    // In a root archive the members start with the temp folder's last path component, taken after
    // removing the trailing slash.
    std::string top = root_.Path();
    top.pop_back();
    top = top.substr(top.rfind('/') + 1);
    EXPECT_THAT(report, HasSubstr(top + "/pics/\xC3\xA4rger.txt 6 "));
    EXPECT_THAT(report, Not(HasSubstr("DIFF")));
}

TEST_F(FolderZip, RefusalsAndOddRequests) {
    EXPECT_THAT(Get("/nothere/*zip"), HasSubstr("404 Not found"));
    EXPECT_THAT(Get("/pics/.git/*zip"), HasSubstr("404 Not found"));
    // "*zip" must be the last path component, so a trailing slash is not found.
    EXPECT_THAT(Get("/pics/*zip/"), HasSubstr("404 Not found"));
    const std::string head = Exchange(server_->Port, "HEAD /pics/*zip HTTP/1.0\r\n\r\n");
    EXPECT_THAT(head, HasSubstr("200 Ok"));
    EXPECT_THAT(head, HasSubstr("application/zip"));
    // HEAD gets the archive head only. 400 bytes is room for headers, not for any archive data.
    EXPECT_LT(head.size(), 400u);
    server_->ListingEnabled = false;
    EXPECT_THAT(Get("/pics/*zip"), HasSubstr("403 Forbidden"));
}

TEST_F(FolderZip, SwitchedOffEverythingStaysAsBefore) {
    const std::string listingOn = Get("/pics/");
    EXPECT_THAT(listingOn, HasSubstr("<a href=\"*zip\">Ordner als ZIP</a>"));
    EXPECT_THAT(Get("/pics"), HasSubstr("<a href=\"/pics/*zip\">Ordner als ZIP</a>"));
    server_->ZipDownload = false;
    const std::string listingOff = Get("/pics/");
    EXPECT_THAT(listingOff, Not(HasSubstr("ZIP")));
    // With the setting off, "*zip" gets the same answer as any unknown "*" path.
    EXPECT_EQ(Get("/pics/*zip"), Get("/pics/*nothing"));
    EXPECT_THAT(Get("/pics/*zip"), HasSubstr("404 Not found"));
}

TEST_F(FolderZip, LargeTransferLimitAndStopApplyAsToALargeFile) {
    root_.MakeDir("big");
    std::ofstream(root_ / "big/large.bin").close();
    // A sparse 16 MiB file keeps each archive in its send for a long time.
    ASSERT_EQ(truncate((root_ / "big/large.bin").c_str(), 16 << 20), 0);
    // Three clients that read nothing hold their archives in the send queue,
    // long enough for slow builds.
    server_->IdleTimeout = 60;
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        // A 4096-byte receive buffer on a socket that is never read keeps the server's sends
        // waiting.
        const int socket = test::Connect(server_->Port, kSource, 4096);
        ASSERT_GE(socket, 0);
        ASSERT_TRUE(test::SendAll(socket, "GET /big/*zip HTTP/1.0\r\n\r\n"));
        stalled.push_back(socket);
    }
    const auto running = [this] {
        std::lock_guard lock(server_->Connections->Lock);
        int big = 0;
        for (const THttpServerThread* conn : server_->Connections->Items)
            big += conn->BigFile ? 1 : 0;
        return big;
    };
    // The three archives count as large transfers, and a fourth request over the limit gets 503.
    ASSERT_TRUE(test::WaitUntil([&] { return running() == 3; }, std::chrono::seconds(20)));
    EXPECT_THAT(Get("/big/*zip"), HasSubstr("HTTP/1.0 503 Service Unavailable"));
    // Stopping has to end even the transfers held by clients that never read.
    StopServer(*server_);
    EXPECT_TRUE(test::WaitIdle(*server_));
    for (const int socket : stalled)
        close(socket);
}

// IsFolderZipPath accepts "*zip" only as the whole last component. The archive is named after the
// last folder, else after the root name, else "Ordner.zip". SentAmountText rounds down: under
// 10000 kb it shows kb, then MB (10000 kb is 9.77 MB, shown as 9), and larger amounts in GB.
TEST(FolderZipNames, ArchiveNamesAndSentAmounts) {
    EXPECT_TRUE(IsFolderZipPath(u"*zip"));
    EXPECT_TRUE(IsFolderZipPath(u"a\\b\\*zip"));
    EXPECT_FALSE(IsFolderZipPath(u"a\\x*zip"));
    EXPECT_FALSE(IsFolderZipPath(u"a\\*zipx"));
    EXPECT_EQ(FolderZipName(u"a\\Urlaub\\", u"www"), u"Urlaub.zip");
    EXPECT_EQ(FolderZipName(u"", u"www"), u"www.zip");
    EXPECT_EQ(FolderZipName(u"", u""), u"Ordner.zip");
    EXPECT_EQ(SentAmountText(1023), "0 kb");
    EXPECT_EQ(SentAmountText(9999 * 1024), "9999 kb");
    EXPECT_EQ(SentAmountText(10000 * 1024), "9 MB");
    EXPECT_EQ(SentAmountText(uint64_t{5} << 40), "5120 GB");
}

}  // namespace
}  // namespace palvex
