// The upload-folder editor's cells and the UploadDir text built from them.

#include "config/UploadTexts.h"

#include <gtest/gtest.h>

namespace palvex {
namespace {

TEST(UploadTexts, FoldersWithEverybodyOrTheUsersGroupsAreSaved) {
    const std::vector<TFolderRow> rows = LoadUploadRows("fotos:*|team/:freunde, Firma");
    ASSERT_GE(rows.size(), kFolderRows);
    EXPECT_EQ(rows[0], (TFolderRow{"fotos", "*"}));
    EXPECT_EQ(rows[1], (TFolderRow{"team/", "freunde, Firma"}));
    const TUploadTexts texts = BuildUploadDir(rows, "anna:pw:Freunde|bert:pw:Firma");
    EXPECT_TRUE(texts.Ok) << texts.Error;
    EXPECT_EQ(texts.UploadDir, "fotos:*|team:freunde+Firma");
    EXPECT_EQ(texts.Folders, 2u);
    EXPECT_EQ(
        BuildUploadDir(LoadUploadRows(texts.UploadDir), "anna:pw:Freunde|bert:pw:Firma").UploadDir,
        texts.UploadDir);
}

TEST(UploadTexts, AGroupNoUserHasOrASeparatorStopsTheSave) {
    TUploadTexts texts = BuildUploadDir({{"fotos", "Hobby"}}, "anna:pw:Freunde");
    EXPECT_FALSE(texts.Ok);
    EXPECT_EQ(texts.Error,
              "Ordner fotos gehört zur nicht definierten Gruppe Hobby\nSpeichern abgebrochen.");
    // Without users no group is known, not even the editor's sample groups.
    EXPECT_FALSE(BuildUploadDir({{"fotos", "Hobby"}}, "").Ok);
    texts = BuildUploadDir({{"a|b", "*"}}, "");
    EXPECT_FALSE(texts.Ok);
    EXPECT_TRUE(texts.Error.ends_with("\nSpeichern abgebrochen.")) << texts.Error;
    // An empty folder cell is no row; an empty group cell is the default group.
    texts = BuildUploadDir({{"", "Hobby"}, {"/", ""}}, "");
    EXPECT_TRUE(texts.Ok);
    EXPECT_EQ(texts.UploadDir, "/:standard");
}

}  // namespace
}  // namespace palvex
