#pragma once
// Whole folders as one ZIP download: the virtual path "<folder>/*zip"
// answers the folder with everything below it that the client may see in
// listings, built while it is sent. Off unless the server's ZipDownload is set.

#include <string>
#include <string_view>

#include "server/ServerThread.h"

namespace palvex {

// The virtual element that asks for a folder's archive.
inline constexpr std::u16string_view kZipElement = u"*zip";

// True when path (relative, backslash form) ends in the archive element.
bool IsFolderZipPath(std::u16string_view path);
// Answers "<folder>\*zip": 404 while switched off or for a folder that is
// not there or hidden, 403 without listings, 401 for a protected folder,
// 503 for a fourth large transfer of the peer, else the archive.
void FolderZipRequest(THttpServerThread& conn, const std::u16string& path);
// The archive's file name: the folder's own name, or rootName for the root.
std::u16string FolderZipName(std::u16string_view folderRel, std::u16string_view rootName);

}  // namespace palvex
