#pragma once
// Uploads into chosen folders: a multipart POST to a folder that the
// UploadDir setting names streams its files to disk. Who may upload is
// decided inside HookLock; the body is read and written afterwards, outside it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/ClientAddress.h"
#include "server/AccessControl.h"
#include "server/ServerThread.h"

namespace palvex {

struct TRequestPath;

// At most this many uploads of one client address run at once.
constexpr int kMaxUploadsPerPeer = 3;
constexpr uint64_t kBytesPerMB = 1024 * 1024;

// The upload folders: the folders of UploadDir with their groups, and the
// users of AuthUser to check credentials against. Realms are "Upload" and
// the folder's index.
struct TUploadFolders {
    TProtectedFolders Table;
    uint64_t MaxFileBytes = 4096 * kBytesPerMB;
};

// Builds the table from the setting texts and swaps it in under HookLock;
// also tells the server whether any folder takes uploads.
void ApplyUploadFolders(THttpServer& server, std::string_view uploadDir, std::string_view authUser,
                        uint32_t maxUploadMB);
void LoadUploadFolders(std::string_view uploadDir, std::string_view authUser,
                       TUploadFolders& target);
// The running table (read inside HookLock).
const TUploadFolders& UploadFolders();

enum class EUploadAccess { NotHere, AskCredentials, Allowed };

// Whether credentials ("name:password", maybe empty) may upload into the
// folder rel (backslash form, ending in a backslash): a folder entry with
// "*" admits everybody, others a user of one of its groups. Pure.
EUploadAccess DecideUploadAccess(const TProtectedFolders& table, std::string_view rel,
                                 std::string_view credentials);

// True when folder rel takes uploads from somebody: its listing offers the
// form, and the POST asks for credentials where they are needed. Inside HookLock.
bool IsUploadFolder(std::string_view rel);

// Told (inside HookLock) after files were stored in a folder, so that a
// cached listing of it is read anew; root and rel ("a\b\", "" for the
// root) as listings key their folders. Set by the program at start.
using TFolderChanged = void (*)(const std::u16string& root, const std::u16string& rel);
extern TFolderChanged FolderChanged;

// Uploads of the client address running now.
int RunningUploads(const TClientAddress& peer);

// Answers a POST that carries a streamed multipart body: 403 where uploads
// are not allowed, 401 for credentials, 503 for a fourth upload of the
// client, 507 when the disk is nearly full, else the upload.
void UploadRequest(THttpServerThread& conn, const TRequestPath& p);

}  // namespace palvex
