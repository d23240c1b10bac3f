#pragma once
// The wiring both front ends share: copies the settings into the one server
// object, installs the web applications' hooks, the speed limit and the
// front end's request observer, and starts or stops the server. The setters
// below change the settings and the running server together, so a front end
// never reaches into the server itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ListingValues.h"
#include "server/HttpServer.h"

namespace palvex {

// Server name, listing switch, MIME list, root, filter and protected-folder
// tables, speed limit and the listing generator from the settings, the web
// applications' hooks and folders, then StartServer on the configured port;
// true when the server runs.
bool StartConfiguredServer(bool retryPorts);
void StopConfiguredServer();
// The lines both front ends show after a start with HttpsPort set: the https
// address and the certificate's fingerprint, for a visitor to compare with
// what the browser shows, or why HTTPS stays off. Each with whether it is
// good news (green on the log screen) or not.
struct THttpsLine {
    std::string Text;
    bool Good;
};
std::vector<THttpsLine> HttpsStartLines();
// "Selbstsigniertes Zertifikat angelegt: <file>" once after a start made the
// pair, also a start that failed; said before the lines above.
std::optional<std::string> TakeMadeCertificateLine();
// The HTTPS port of the running server; 0 while it is stopped or HTTPS is
// off. Takes no lock: only a start, on the front end's thread, sets it.
uint16_t RunningHttpsPort();
// The SHA-256 fingerprint of the certificate HTTPS serves now ("AB:12:...";
// a certificate renewed on disk counts from its first connection on); empty
// while RunningHttpsPort() is 0. Takes the certificate's own lock, a leaf,
// never HookLock.
std::string HttpsFingerprint();
// Creates the listing generator when missing and refreshes its texts and the
// index name from the settings.
void SetupListing();
// Hands listing values to the running server as a whole under HookLock: the
// index name (the default for an empty one or one that is not a plain file
// name) and the generator's title, info and background (the generator is
// created when missing). For the server start and the listing editor.
void ApplyListingValues(const TListingValues& values);

// The front end's observer of every logged answer: called on the connection
// thread, inside HookLock, once the answer head is built and the speed limit
// applied. Answers that are not logged (chat and webcam polls) are neither
// observed nor throttled. Takes HookLock.
void SetRequestObserver(THook observer);

// The speed limit of new answers (0 none, 1 = 1 KiB/s, 2 = 4 KiB/s).
uint8_t CurrentSpeedLimit();

// How the setters below reach the running server: its part of each change
// runs inside HookLock through the runner. Without one (headless, tests) a
// setter waits for the lock; the window installs one that never waits (it
// runs the work once the lock is free, in order). The settings belong to
// the front end's thread and change at once, without a lock.
using TLockedRunner = void (*)(std::function<void()> work);
void SetLockedRunner(TLockedRunner runner);

// Setters for the front ends: each changes the settings and the running
// server (or the next start) together, the server's part inside HookLock.
// The speed limit of answers started from now on; running transfers keep
// theirs (the log screen changes one at a time). The Limit setting stays as
// the user wrote it: a limit chosen while running is for this run only.
void SetSpeedLimit(uint8_t speedLimit);
// The window's Limit menu: like SetSpeedLimit, and the choice holds for the
// rest of the run, over restarts and reloaded configurations; nullopt goes
// back to the Limit setting from the next start on.
void ChooseSpeedLimit(std::optional<uint8_t> speedLimit);
// The folder served from the next request on; root is absolute and gets a
// trailing "/" when it has none.
void SetRootFolder(std::u16string root);
// Listing of folders without an index file on or off from the next request on.
void SetListingEnabled(bool enabled);
// The running server takes the settings as they are now: listing switch, MIME
// list, root, IP filter, protected folders, listing texts, index name and
// speed limit. Port and server name wait for the next start.
void ReloadConfiguration();
// The IP filter (its settings text) and the protected folders with their
// users, each as a whole.
void SetIpFilter(std::string text);
void SetProtectedFolders(std::string authDir, std::string authUser);
// Upload folders ("folder:groups|..."), at once in the running server.
void SetUploadFolders(std::string uploadDir);
// Folder archives on or off, at once in the running server.
void SetZipDownload(bool enabled);
// Listing values the user confirmed (trimmed), kept in the settings and in
// force on the running server.
void KeepListingValues(const TListingValues& values);
// Settings only, for the next start and the URL: the public address
// (packed, 0 none) and the port.
void SetPublicAddress(uint32_t ip);
void SetConfiguredPort(int32_t port);
// Reads a configuration file (relative to the configuration folder) into the
// settings and reloads them; false, with nothing changed, when it cannot be read.
bool LoadConfiguration(std::string_view path);

}  // namespace palvex
