// Uploads through a real server with real clients (curl and raw sockets):
// the files stored, their names, the refusals, and nothing left behind by
// uploads that broke off or were refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "common/Codecs.h"
#include "common/TextConv.h"
#include "server/AccessControl.h"
#include "server/StaticFiles.h"
#include "server/Upload.h"
#include "server/UploadName.h"
#include "server/UploadStream.h"
#include "shell/logscreen/store/LogStore.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "webapps/DirListing.h"
#include "webapps/Router.h"

namespace palvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Exchange;
using test::RunCommand;
using ::testing::HasSubstr;
using ::testing::Not;

// Test credentials in user:password form for curl -u; they match the first user entry that
// Configure passes, whose group is Freunde.
constexpr const char* kAnna = "anna:geheim";
// The same credentials as a finished Authorization header line for raw-socket requests; Post
// inserts it after Content-Length, so it must end in CRLF.
constexpr const char* kAnnaHeader = "Authorization: Basic YW5uYTpnZWhlaW0=\r\n";
// Its own source address: password failures of other suites do not count here.
constexpr uint32_t kSource = 0x7F001901;  // 127.0.25.1
// The same address as kSource, written as text for curl --interface and ParseIPv4. Both must name
// one address so curl requests and socket requests count for the same peer.
constexpr const char* kSourceText = "127.0.25.1";
// curl picks its own boundary, so only bodies built by Body and announced by PostHead use this
// one.
constexpr const char* kBoundary = "b0undary";

// Reads the whole file in binary mode, so NULs and CRLFs survive the byte comparisons against
// uploaded files.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in a folder, hidden ones included.
std::set<std::string> Names(const std::string& folder) {
    // A std::set sorts the names, so tests compare folder contents without depending on directory
    // order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A multipart body with one file part per (name, content).
std::string Body(const std::vector<std::pair<std::string, std::string>>& files) {
    // Each part ends in CRLF before the next delimiter, and "--" after the last boundary closes
    // the body. One file gives "--b0undary", CRLF, the two header lines, an empty line, the
    // content, CRLF, then "--b0undary--" and CRLF.
    std::string body;
    for (const auto& [name, content] : files)
        body += std::string("--") + kBoundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
    return body + "--" + kBoundary + "--\r\n";
}

// The length is passed apart from the body, so a request can announce the full size and send only
// part of it, as the cut and held uploads do. extra must end in CRLF itself.
std::string PostHead(const std::string& target, size_t length, const std::string& extra = "") {
    return "POST " + target +
           " HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra + "\r\n";
}

// VmHWM is the peak resident size in kB. stoull skips the spaces after the six-character prefix
// and stops at " kB". Returns 0 when no such line is found.
uint64_t PeakMemoryKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
    return 0;
}

// Each test gets a fresh temp root: "up" holds one old file, "members", "private" and "plain" hold
// one file each, and "empty" and "disk" start empty.
class UploadHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        // VirtualRouter is a global, so it is saved here and restored in TearDown.
        previousRouter_ = VirtualRouter;
        VirtualRouter = RouteVirtualPath;
        root_.Write("up/old.txt", "old");
        root_.Write("members/keep.txt", "k");
        root_.Write("private/p.txt", "p");
        root_.Write("plain/a.txt", "a");
        // "disk" stays empty so the full-disk test can mount a small tmpfs over it.
        fs::create_directory(root_ / "empty");
        fs::create_directory(root_ / "disk");
        // Long enough for uploads held open on purpose.
        server_ = &test::StartTestServer(DispatchRequest, nullptr, 20);
        server_->Root = Utf8ToWide(root_.Path());
        server_->ListingEnabled = true;
        server_->DirectoryListing = std::make_shared<TDirectoryListing>();
        // 4096 MB is far above the 512 MiB streamed by the large-upload test.
        Configure(4096);
    }
    void TearDown() override {
        // The server is stopped before unmounting, so no connection still writes into the tmpfs.
        // MNT_DETACH unmounts even while the mount is busy.
        StopServer(*server_);
        if (mounted_) umount2((root_ / "disk").c_str(), MNT_DETACH);
        server_->OnHeader = nullptr;
        // Restores every global setting a test may change: protected folders, upload folders and
        // the free-space floor.
        ApplyProtectedFolders("", "");
        ApplyUploadFolders(*server_, "", "", 4096);
        SetFreeSpaceFloor(kMinFreeBytes, kMinFreePercent);
        VirtualRouter = previousRouter_;
    }
    // Folders are folder:group entries joined by "|", with "*" for anyone; "members" takes only
    // group Freunde. Users are user:password:group. maxMB is the size limit: with 1, a
    // 1,100,000-byte file is refused.
    void Configure(uint32_t maxMB, const std::string& uploadDir = "") {
        ApplyUploadFolders(
            *server_,
            uploadDir.empty() ? "up:*|members:Freunde|private:*|empty:*|disk:*" : uploadDir,
            "anna:geheim:Freunde|bert:pw:Firma", maxMB);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_->Port) + path;
    }
    // curl -F with the given arguments; the status code, then the body.
    std::string Curl(const std::string& args, const std::string& path) {
        // Deleted first, so a body left by an earlier call cannot pass for this call's answer.
        const std::string out = out_ / "answer.html";
        std::remove(out.c_str());
        // -w prints only the status code to stdout, while -o sends the body to the file. The
        // result reads "200", newline, then the HTML.
        const std::string code =
            RunCommand("curl -s --interface " + std::string(kSourceText) + " -o " + out +
                       " -w '%{http_code}' " + args + " " + Url(path));
        return code + "\n" + ReadFile(out);
    }
    std::string Post(const std::string& target, const std::string& body,
                     const std::string& extra = "") {
        return Exchange(server_->Port, PostHead(target, body.size(), extra) + body, kSource);
    }

    test::TempDir root_;
    test::TempDir out_;
    THttpServer* server_ = nullptr;
    TVirtualRouter previousRouter_ = nullptr;
    // Set only when the tmpfs mount succeeded, so TearDown unmounts only then.
    bool mounted_ = false;
};

TEST_F(UploadHttp, CurlStoresOneAndSeveralFilesNeverOverwriting) {
    out_.Write("photo.jpg", std::string(100000, 'p'));
    // 16 bytes with a NUL, CRLFs and boundary-like text. The stored copy must equal it byte for
    // byte.
    out_.Write("b.bin", std::string("\0\r\n--b0undary\r\n", 16) + "tail");
    const std::string one = Curl("-F file=@" + (out_ / "photo.jpg"), "/up/");
    EXPECT_THAT(one, HasSubstr("200\n"));
    EXPECT_THAT(one, HasSubstr("<li>photo.jpg</li>"));
    EXPECT_THAT(one, HasSubstr("<a href=\"/up/\">"));
    // "note" is a plain form field; the names check below shows it is not stored as a file.
    const std::string two =
        Curl("-F file=@" + (out_ / "photo.jpg") + " -F file=@" + (out_ / "b.bin") + " -F note=text",
             "/up/");
    // The repeated name gets " (2)" before its extension. The answer lists stored files in the
    // order of the parts.
    EXPECT_THAT(two, HasSubstr("<li>photo (2).jpg</li>\n<li>b.bin</li>"));
    EXPECT_EQ(ReadFile(root_ / "up/photo.jpg"), ReadFile(out_ / "photo.jpg"));
    EXPECT_EQ(ReadFile(root_ / "up/photo (2).jpg"), ReadFile(out_ / "photo.jpg"));
    EXPECT_EQ(ReadFile(root_ / "up/b.bin"), ReadFile(out_ / "b.bin"));
    EXPECT_EQ(ReadFile(root_ / "up/old.txt"), "old");
    EXPECT_EQ(Names(root_ / "up"),
              (std::set<std::string>{"old.txt", "photo.jpg", "photo (2).jpg", "b.bin"}));
    // The same name once more, into a folder without a trailing slash.
    EXPECT_THAT(Curl("-F file=@" + (out_ / "photo.jpg"), "/up"), HasSubstr("photo (3).jpg"));
}

TEST_F(UploadHttp, HostileNamesLandAsSafeNamesInTheFolder) {
    // Eight parts; after sanitising, only the empty name needs a generated name.
    const std::string answer = Post("/up/", Body({{"../../x", "1"},
                                                  {"a/b", "2"},
                                                  {".htaccess", "3"},
                                                  {std::string(300, 'n') + ".txt", "4"},
                                                  {"ctl\x01\x1b.txt", "5"},
                                                  {"", "6"},
                                                  {"bad\xff.txt", "7"},
                                                  {"evil.php", "8"}}));
    EXPECT_THAT(answer, HasSubstr("200 Ok"));
    const std::set<std::string> names = Names(root_ / "up");
    for (const char* expected : {"x", "b", "htaccess", "ctl__.txt", "bad_.txt", "evil_php"})
        EXPECT_TRUE(names.contains(expected)) << expected;
    // The 300-character name is cut to kMaxUploadNameBytes in total, with ".txt" kept at the end.
    EXPECT_TRUE(names.contains(std::string(kMaxUploadNameBytes - 4, 'n') + ".txt"));
    EXPECT_EQ(names.size(), 9u);  // old.txt and a generated name besides
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // Nothing landed in the served root or in its parent, so "../../x" went nowhere but "up".
    EXPECT_FALSE(fs::exists(fs::path(root_.Path()).parent_path() / "x"));
    EXPECT_EQ(ReadFile(root_ / "up/b"), "2");
}

TEST_F(UploadHttp, RefusalsWhereUploadsAreNotAllowed) {
    const std::string body = Body({{"f.txt", "data"}});
    EXPECT_THAT(Post("/plain/", body), HasSubstr("403 Forbidden"));
    EXPECT_THAT(Post("/", body), HasSubstr("403 Forbidden"));
    // A missing folder answers 404, and so does a file used as the target.
    EXPECT_THAT(Post("/nothere/", body), HasSubstr("404 Not found"));
    EXPECT_THAT(Post("/up/old.txt", body), HasSubstr("404 Not found"));
    // A group folder asks for credentials, and takes a user of its group only.
    EXPECT_THAT(Post("/members/", body), HasSubstr("401 Authorization Required"));
    // A valid user whose group is Firma is still asked for credentials again.
    EXPECT_THAT(Post("/members/", body, "Authorization: Basic YmVydDpwdw==\r\n"),
                HasSubstr("401 Authorization Required"));
    EXPECT_THAT(Post("/members/", body, kAnnaHeader), HasSubstr("200 Ok"));
    EXPECT_TRUE(fs::exists(root_ / "members/f.txt"));
    // A protected folder asks as for reading, even where everybody may upload.
    ApplyProtectedFolders("private:Freunde", "anna:geheim:Freunde");
    EXPECT_THAT(Curl("-F file=@/etc/hostname", "/private/"), HasSubstr("401\n"));
    EXPECT_FALSE(fs::exists(root_ / "private/hostname"));
    EXPECT_THAT(Curl("-u " + std::string(kAnna) + " -F file=@/etc/hostname", "/private/"),
                HasSubstr("200\n"));
    EXPECT_TRUE(fs::exists(root_ / "private/hostname"));
    // Not a multipart body: the ordinary answer of the folder.
    EXPECT_THAT(
        Exchange(server_->Port, "POST /plain/ HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", kSource),
        HasSubstr("200 Ok"));
    // No hidden leftovers, such as temp files, remain in any folder after the refusals.
    for (const char* folder : {"plain", "members", "private", "up"})
        for (const std::string& name : Names(root_ / folder))
            EXPECT_FALSE(name.starts_with(".")) << folder << "/" << name;
}

TEST_F(UploadHttp, TooLargeCutAndBrokenBodiesLeaveNothing) {
    // 1 MB limit: "big" has a small first file and then 1,100,000 bytes. The final names check
    // shows first.txt is not kept either.
    Configure(1);
    const std::string big = Body({{"first.txt", "fine"}, {"big.bin", std::string(1100000, 'x')}});
    EXPECT_THAT(Post("/up/", big), HasSubstr("413 Request Entity Too Large"));
    // A boundary line followed by 9000 bytes of header with no empty line ends in 400.
    EXPECT_THAT(Post("/up/", "--" + std::string(kBoundary) + "\r\n" + std::string(9000, 'h')),
                HasSubstr("400 Bad Request"));
    // Cut halfway: the client goes away in the middle of its file.
    const std::string body = Body({{"cut.bin", std::string(600000, 'c')}});
    const int socket = test::Connect(server_->Port, kSource);
    ASSERT_GE(socket, 0);
    // Announces the full 600,000-byte file but sends only half of it.
    ASSERT_TRUE(test::SendAll(socket, PostHead("/up/", body.size()) + body.substr(0, 300000)));
    // Waits until a temp file appears, proving that writing had begun before the client leaves.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            for (const std::string& name : Names(root_ / "up"))
                if (name.starts_with(kUploadTempPrefix)) return true;
            return false;
        },
        10s));
    close(socket);
    // Lets the server finish removing the temp file before the folder is checked.
    ASSERT_TRUE(test::WaitIdle(*server_));
    EXPECT_EQ(Names(root_ / "up"), std::set<std::string>{"old.txt"});
}

TEST_F(UploadHttp, AFourthUploadOfOneAddressWaitsForTheOthers) {
    const std::string body = Body({{"slow.bin", std::string(100000, 's')}});
    std::vector<int> sockets;
    // Each connection sends only its head and 500 body bytes, so each upload stays open.
    for (int i = 0; i < kMaxUploadsPerPeer; ++i) {
        sockets.push_back(test::Connect(server_->Port, kSource));
        ASSERT_TRUE(
            test::SendAll(sockets.back(), PostHead("/up/", body.size()) + body.substr(0, 500)));
    }
    const uint32_t peer = ParseIPv4(kSourceText);
    ASSERT_TRUE(test::WaitUntil([&] { return RunningUploads(peer) == kMaxUploadsPerPeer; }, 10s));
    // One more upload from the same address, while the others are held, is answered 503.
    EXPECT_THAT(Post("/up/", body), HasSubstr("503 Service Unavailable"));
    // Another address is not held up.
    EXPECT_THAT(Exchange(server_->Port, PostHead("/up/", body.size()) + body, 0x7F001902),
                HasSubstr("200 Ok"));
    for (int socket : sockets) {
        ASSERT_TRUE(test::SendAll(socket, body.substr(500)));
        EXPECT_THAT(test::ReadAll(socket), HasSubstr("200 Ok"));
        close(socket);
    }
    // The other address stored slow.bin first, and each held upload took the next number. The last
    // file being "slow (4).bin" shows that three held uploads all finished.
    EXPECT_TRUE(fs::exists(root_ / "up/slow (4).bin"));
}

TEST_F(UploadHttp, ListingOfAnUploadFolderCarriesTheForm) {
    const auto get = [&](const std::string& path) {
        return Exchange(server_->Port, "GET " + path + " HTTP/1.0\r\n\r\n", kSource);
    };
    const std::string form = "<form class=\"UploadForm\" method=\"post\"";
    EXPECT_THAT(get("/up/"), HasSubstr(form));
    EXPECT_THAT(get("/empty/"), HasSubstr(form));
    EXPECT_THAT(get("/plain/"), Not(HasSubstr(form)));
    SetTemplateFolders({PALVEX_SOURCE_DATA});
    EXPECT_THAT(get("/*extra/upload.js"), HasSubstr("StartUpload"));
    // A snapshot of a folder that takes no uploads. After uploads are switched off it must be
    // byte-identical, so the feature never changes other listings.
    const std::string withUploads = get("/plain/");
    ApplyUploadFolders(*server_, "", "", 4096);
    EXPECT_THAT(get("/empty/"), Not(HasSubstr("UploadForm")));
    EXPECT_THAT(get("/up/"), Not(HasSubstr("UploadForm")));
    EXPECT_THAT(get("/*extra/upload.js"), HasSubstr("404 Not found"));
    EXPECT_EQ(get("/plain/"), withUploads);
    // A new file shows at once, not only when the cached listing ages.
    FolderChanged = ForgetFolderEntries;
    ApplyUploadFolders(*server_, "up:*", "", 4096);
    EXPECT_THAT(get("/up/"), Not(HasSubstr("new.txt")));
    EXPECT_THAT(Post("/up/", Body({{"new.txt", "n"}})), HasSubstr("200 Ok"));
    EXPECT_THAT(get("/up/"), HasSubstr("new.txt"));
    // Both globals are reset here because later tests share them.
    FolderChanged = nullptr;
    SetTemplateFolders({});
}

TEST_F(UploadHttp, LargeUploadStreamsWithBoundedMemory) {
    const std::string big = out_ / "big.bin";
    // 512 MiB of pseudo-random bytes: no pattern the parser could skip over.
    ASSERT_EQ(RunCommand("openssl enc -aes-128-ctr -pass pass:palvex -nosalt -pbkdf2 "
                         "</dev/zero 2>/dev/null | head -c 536870912 >" +
                         big),
              "");
    // VmHWM only grows, so the difference bounds what the upload added. It stays under 32 MiB
    // against a 512 MiB file, so the body streams to disk. curl runs in its own process and is not
    // counted.
    const uint64_t before = PeakMemoryKb();
    EXPECT_THAT(Curl("-F file=@" + big, "/up/"), HasSubstr("200\n"));
    const uint64_t grown = PeakMemoryKb() - before;
    EXPECT_LT(grown, 32u * 1024) << "kB";
    const auto sum = [](const std::string& path) {
        return RunCommand("sha256sum <'" + path + "' | cut -c1-64");
    };
    EXPECT_EQ(sum(root_ / "up/big.bin"), sum(big));
}

TEST_F(UploadHttp, AFullDiskAnswers507AndKeepsNothing) {
    // mount needs root privileges, so the test is skipped without them.
    if (mount("tmpfs", (root_ / "disk").c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "no tmpfs mount here (needs root)";
    mounted_ = true;
    const std::string body = Body({{"a.bin", std::string(3000, 'a')}});
    // Far below the free-space floor: refused before the body is read.
    EXPECT_THAT(Post("/disk/", body), HasSubstr("507 Insufficient Storage"));
    EXPECT_TRUE(Names(root_ / "disk").empty());
    // Without the floor the disk itself runs full in the middle of a file.
    SetFreeSpaceFloor(0, 0);
    EXPECT_THAT(Post("/disk/", body), HasSubstr("200 Ok"));
    // 5 MiB into a 4 MiB tmpfs fails mid-file. small.txt, already complete, is removed too; only
    // a.bin stays.
    EXPECT_THAT(Post("/disk/", Body({{"small.txt", "s"}, {"huge.bin", std::string(5 << 20, 'h')}})),
                HasSubstr("507 Insufficient Storage"));
    EXPECT_EQ(Names(root_ / "disk"), std::set<std::string>{"a.bin"});
}

// The window's store, fed by this test's server the way the window's feed
// feeds it from the program's one server.
TLogStore* g_uploadLog = nullptr;

TEST_F(UploadHttp, TheLogLineShowsProgressAndAbortEndsTheUpload) {
    TLogStore store;
    // The hooks are captureless lambdas, so they reach the local store through this global.
    g_uploadLog = &store;
    store.SetProgressHook([](THttpServerThread& conn) { g_uploadLog->UpdateProgress(conn); });
    server_->OnHeader = [](THttpServerThread& conn) { g_uploadLog->LogRequest(conn); };
    const std::string body = Body({{"held.bin", std::string(3 << 20, 'h')}});
    const int socket = test::Connect(server_->Port, kSource);
    // Sends 1 MiB of the 3 MiB file and holds the connection open.
    ASSERT_TRUE(test::SendAll(socket, PostHead("/up/", body.size()) + body.substr(0, 1 << 20)));
    const auto line = [&store] {
        const TLogSnapshot snapshot = store.Snapshot();
        return snapshot.Lines.empty() ? TLogLine{} : snapshot.Lines.back();
    };
    // The line is there while the body streams, with its progress.
    ASSERT_TRUE(test::WaitUntil([&] { return line().Status.ends_with("%"); }, 10s));
    EXPECT_EQ(line().Colour, TStatusColour::Blue);
    EXPECT_EQ(line().Path, "up\\");
    // Aborting through the store closes the connection with no answer; the temp file goes away and
    // the line reads "halt".
    store.RequestAbort(line().Id);
    EXPECT_EQ(test::ReadAll(socket), "");
    close(socket);
    ASSERT_TRUE(test::WaitIdle(*server_));
    EXPECT_EQ(line().Status, "halt");
    EXPECT_EQ(Names(root_ / "up"), std::set<std::string>{"old.txt"});
    // A finished upload keeps its one line and ends with the word of its answer.
    EXPECT_THAT(Post("/up/", Body({{"done.txt", "d"}})), HasSubstr("200 Ok"));
    ASSERT_TRUE(test::WaitIdle(*server_));
    // Two lines: the aborted upload and the finished one. Progress updates change a line and add
    // no new ones.
    EXPECT_EQ(store.Snapshot().Lines.size(), 2u);
    EXPECT_EQ(line().Status, "post");
    // Cleared while the local store still exists, because the hook would otherwise reach it after
    // it is destroyed.
    server_->OnHeader = nullptr;
    ASSERT_TRUE(test::WaitIdle(*server_));
}

}  // namespace
}  // namespace palvex
