#pragma once
// The cells of the upload-folder editor and the setting text UploadDir
// ("folder:groups|...", "*" for everybody) built from them. The groups are
// those of the users in AuthUser; folders are checked as the protected-folder
// editor checks its folders, with the same messages.

#include <string>
#include <string_view>
#include <vector>

#include "config/AuthTexts.h"
#include "config/MembersGrids.h"

namespace palvex {

// The folder rows for the setting text (at least kFolderRows).
std::vector<TFolderRow> LoadUploadRows(std::string_view uploadDir);

struct TUploadTexts {
    bool Ok = false;
    std::string UploadDir;
    std::string Error;  // the first fault and kSaveAborted; empty when Ok
    size_t Folders = 0;
};

// Validates the rows against the groups of authUser and builds UploadDir.
TUploadTexts BuildUploadDir(const std::vector<TFolderRow>& rows, std::string_view authUser);

}  // namespace palvex
