#include "config/UploadTexts.h"

namespace palvex {

std::vector<TFolderRow> LoadUploadRows(std::string_view uploadDir) {
    return LoadMembersGrids("", uploadDir).Folders;
}

TUploadTexts BuildUploadDir(const std::vector<TFolderRow>& rows, std::string_view authUser) {
    // The groups a folder may name are the users' groups: the same build as
    // the protected folders, with those as the defined groups.
    TMembersGrids grids;
    for (const TUserRow& user : LoadMembersGrids(authUser, "").Users)
        for (std::string& group : SplitGroupCell(user.Groups))
            grids.Groups.push_back(std::move(group));
    grids.Folders = rows;
    const TAuthTexts texts = BuildAuthTexts(grids);
    return {texts.Ok, texts.AuthDir, texts.Error, texts.Folders};
}

}  // namespace palvex
