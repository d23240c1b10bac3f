#include "app/ServerWiring.h"

#include "app/FrontEndTexts.h"
#include "app/HttpsSetup.h"
#include "server/TlsContext.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "common/Codecs.h"
#include "common/TextConv.h"
#include "config/IndexName.h"
#include "config/IpFilter.h"
#include "config/LimitSetting.h"
#include "config/ProgramPaths.h"
#include "config/Settings.h"
#include "server/AccessControl.h"
#include "server/LogBuffer.h"
#include "server/MimeTypes.h"
#include "server/ServerThread.h"
#include "server/SpeedLimit.h"
#include "server/StaticFiles.h"
#include "server/Upload.h"
#include "webapps/Chat.h"
#include "webapps/ChatPages.h"
#include "webapps/DirListing.h"
#include "webapps/Router.h"
#include "webapps/ThumbnailAnswer.h"
#include "webapps/WebcamPages.h"

namespace palvex {

namespace {

THook g_requestObserver = nullptr;  // read and written inside HookLock
std::atomic<TLockedRunner> g_lockedRunner{nullptr};
// The limit the user chose for this run; a restart or a reloaded
// configuration keeps it instead of the Limit setting. Inside HookLock.
std::optional<uint8_t> g_chosenLimit;
// Written by the front end's thread at the start, read by it afterwards.
THttpsSetup g_httpsSetup;
// The certificate file of a pair made at a start, until a front end has said
// so: a start that fails after making it leaves that to the next one.
std::string g_madeUnsaid;

// The web applications learn the program's folders from here, not from the
// configuration: templates beside the program, chat logs in the data folder.
void ShareProgramFolders() {
    SetTemplateFolders(ProgramFileFolders(ProgramPaths()));
    static const bool chatFolderSet = [] {
        SetChatLogFolder(ProgramPaths().DataFolder);
        return true;
    }();
    (void)chatFolderSet;
}

// The header hook of every connection: a logged answer takes the speed limit
// in force, then the front end sees it.
void OnAnswerHead(THttpServerThread& conn) {
    if (conn.NoLog) {
        conn.SpeedLimit = kSpeedUnlimited;
        return;
    }
    conn.SpeedLimit = GlobalSpeedLimit.load();
    if (g_requestObserver) g_requestObserver(conn);
}

// What the running server can take from the settings without a restart.
void ApplySettings(const TServerSettings& s, THttpServer& server) {
    std::lock_guard lock(HookLock);
    server.ListingEnabled = s.Listing;
    server.ZipDownload = s.ZipDownload;
    server.Bind = s.Bind;
    server.MimeTypes = NormalizeMimeTypes(s.MIME);
    server.Root = s.Root;
    ReloadIPFilter(s.IPFilter);
    ApplyProtectedFolders(s.AuthDir, s.AuthUser);
    ApplyUploadFolders(server, s.UploadDir, s.AuthUser, s.MaxUploadMB);
    FolderChanged = ForgetFolderEntries;
    SetupListing();
    GlobalSpeedLimit = g_chosenLimit.value_or(SpeedLimitOfSetting(s.Limit));
}

// A setter's server part, inside HookLock: by the front end's runner, or
// waiting for the lock.
void RunLocked(std::function<void()> work) {
    if (const TLockedRunner runner = g_lockedRunner.load()) {
        runner(std::move(work));
        return;
    }
    std::lock_guard lock(HookLock);
    work();
}

void ApplyListingValuesLocked(const TListingValues& values) {
    const std::string index = SafeIndexName(TrimBlanks(values.Index));
    std::lock_guard lock(HookLock);
    THttpServer& server = GlobalServer();
    server.IndexName = index;
    if (!server.DirectoryListing) server.DirectoryListing = std::make_shared<TDirectoryListing>();
    server.DirectoryListing->Title = values.Title;
    server.DirectoryListing->Info = values.Info;
    server.DirectoryListing->Background =
        UrlEncodePath(AnsiToWide(BackgroundForm(values.Background)));
}

void InstallHooks(THttpServer& server) {
    server.OnHeader = OnAnswerHead;
    VirtualRouter = RouteVirtualPath;
    ChatHandler = ChatRequest;
    CamHandler = CamRequest;
    ThumbnailResponder = ThumbnailAnswer;
}

}  // namespace

void SetupListing() {
    if (!IsPlainIndexName(GlobalSettings().Index))
        std::fputs("palvex: the Index setting is not a plain file name; index.html is used\n",
                   stderr);
    ApplyListingValuesLocked(ListingSettingValues(GlobalSettings()));
}

void ApplyListingValues(const TListingValues& values) {
    RunLocked([values] { ApplyListingValuesLocked(values); });
}

void SetLockedRunner(TLockedRunner runner) {
    g_lockedRunner = runner;
}

bool StartConfiguredServer(bool retryPorts) {
    const TServerSettings& s = GlobalSettings();
    THttpServer& server = GlobalServer();
    if (server.Active) return true;
    server.ServerName = s.Server;
    ApplySettings(s, server);
    ShareProgramFolders();
    InstallHooks(server);
    if (s.Port < 0 || s.Port > kMaxPort) return false;
    g_httpsSetup = PrepareHttps(s, ProgramPaths(), server);
    if (g_httpsSetup.Made) g_madeUnsaid = g_httpsSetup.CertFile;
    return StartServer(server, static_cast<uint16_t>(s.Port), retryPorts, DispatchRequest, nullptr,
                       FilterRequest);
}

void StopConfiguredServer() {
    StopServer(GlobalServer());
}

std::vector<THttpsLine> HttpsStartLines() {
    const int32_t wanted = GlobalSettings().HttpsPort;
    if (wanted == 0) return {};
    const THttpServer& server = GlobalServer();
    if (!g_httpsSetup.Problem.empty()) return {{HttpsFailedText(g_httpsSetup.Problem), false}};
    if (server.HttpsPort == 0)
        return {{HttpsFailedText("Port " + std::to_string(wanted) + " lässt sich nicht öffnen"),
                 false}};
    std::vector<THttpsLine> lines;
    lines.push_back({HttpsStartedText(server.HttpsPort), true});
    lines.push_back(
        {"Im Browser: https://localhost:" + std::to_string(server.HttpsPort) + "/", true});
    lines.push_back({FingerprintText(server.Tls->Fingerprint()), true});
    return lines;
}

std::optional<std::string> TakeMadeCertificateLine() {
    if (g_madeUnsaid.empty()) return std::nullopt;
    return CertificateMadeText(std::exchange(g_madeUnsaid, {}));
}

uint16_t RunningHttpsPort() {
    const THttpServer& server = GlobalServer();
    return server.Active && server.Tls ? server.HttpsPort : 0;
}

std::string HttpsFingerprint() {
    return RunningHttpsPort() != 0 ? GlobalServer().Tls->Fingerprint() : std::string();
}

void SetRequestObserver(THook observer) {
    std::lock_guard lock(HookLock);
    g_requestObserver = observer;
}

uint8_t CurrentSpeedLimit() {
    return GlobalSpeedLimit.load();
}

void SetSpeedLimit(uint8_t speedLimit) {
    RunLocked([speedLimit] { GlobalSpeedLimit = speedLimit; });
}

void ChooseSpeedLimit(std::optional<uint8_t> speedLimit) {
    RunLocked([speedLimit] {
        g_chosenLimit = speedLimit;
        if (speedLimit) GlobalSpeedLimit = *speedLimit;
    });
}

void SetRootFolder(std::u16string root) {
    if (!root.empty() && root.back() != u'/') root += u'/';
    GlobalSettings().Root = root;
    RunLocked([root = std::move(root)] { GlobalServer().Root = root; });
}

void SetListingEnabled(bool enabled) {
    GlobalSettings().Listing = enabled;
    RunLocked([enabled] { GlobalServer().ListingEnabled = enabled; });
}

void SetIpFilter(std::string text) {
    GlobalSettings().IPFilter = text;
    RunLocked([text = std::move(text)] { ReloadIPFilter(text); });
}

void SetProtectedFolders(std::string authDir, std::string authUser) {
    GlobalSettings().AuthDir = authDir;
    GlobalSettings().AuthUser = authUser;
    // Upload folders check their users against the same list.
    const std::string uploadDir = GlobalSettings().UploadDir;
    const uint32_t maxUploadMB = GlobalSettings().MaxUploadMB;
    RunLocked(
        [authDir = std::move(authDir), authUser = std::move(authUser), uploadDir, maxUploadMB] {
            ApplyProtectedFolders(authDir, authUser);
            ApplyUploadFolders(GlobalServer(), uploadDir, authUser, maxUploadMB);
        });
}

void SetUploadFolders(std::string uploadDir) {
    GlobalSettings().UploadDir = uploadDir;
    const std::string authUser = GlobalSettings().AuthUser;
    const uint32_t maxUploadMB = GlobalSettings().MaxUploadMB;
    RunLocked([uploadDir = std::move(uploadDir), authUser, maxUploadMB] {
        ApplyUploadFolders(GlobalServer(), uploadDir, authUser, maxUploadMB);
    });
}

void SetZipDownload(bool enabled) {
    GlobalSettings().ZipDownload = enabled;
    RunLocked([enabled] { GlobalServer().ZipDownload = enabled; });
}

void KeepListingValues(const TListingValues& values) {
    StoreListingValues(GlobalSettings(), values);
    ApplyListingValues(values);
}

void SetPublicAddress(uint32_t ip) {
    GlobalSettings().IP = ip;
}

void SetConfiguredPort(int32_t port) {
    GlobalSettings().Port = port;
}

void ReloadConfiguration() {
    ApplySettings(GlobalSettings(), GlobalServer());
}

bool LoadConfiguration(std::string_view path) {
    TServerSettings loaded = GlobalSettings();
    if (!LoadSettingsFile(loaded, path, ProgramPaths())) return false;
    std::lock_guard lock(HookLock);
    GlobalSettings() = std::move(loaded);
    ReloadConfiguration();
    return true;
}

}  // namespace palvex
