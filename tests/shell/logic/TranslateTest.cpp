/*
 * Checks the language catalogue, the text translation system and the string tables. An empty
 * MLSystem returns every text unchanged with kNotFound. A fixture with four languages and three
 * rows shows how the returned quality reflects where a text was found. It also shows that
 * surrounding blanks, dots, colons and the accelerator survive translation, and that a hint
 * translates only its part before the bar.
 */
#include "shell/logic/Translate.h"

#include <gtest/gtest.h>

#include "shell/logic/FolderTexts.h"
#include "shell/logic/StringTable.h"

namespace palvex {
namespace {

TEST(Translate, CatalogueIsInItsFixedOrder) {
    const auto catalogue = LanguageCatalogue();
    ASSERT_EQ(catalogue.size(), 17u);
    EXPECT_EQ(catalogue.front().Code, "DE");
    EXPECT_EQ(catalogue[7].NativeName, "Português brasileiro");
    EXPECT_EQ(catalogue[13].NativeName, "Türkçe");
    EXPECT_EQ(catalogue.back().Code, "ZH");
    EXPECT_EQ(catalogue.back().LanguageId, 4);
    EXPECT_EQ(catalogue.back().Group, 10);
    // A three-letter code and a longer name both come back as the same three letters.
    EXPECT_EQ(LanguageCode("DEU"), "DEU");
    EXPECT_EQ(LanguageCode("DEUTSCH"), "DEU");
}

TEST(Translate, WithoutRowsEveryTextComesBackAsWritten) {
    const TMLSystem& s = MLSystem();
    // The empty string and a text of only blanks and a colon are included, so even these edge
    // cases must pass through untouched.
    for (const char* text : {"&Port", "Konfiguration laden + starten  ...", "", "  :"}) {
        const TTranslation t = s.Translate(text, s.Source, s.Current);
        EXPECT_EQ(t.Text, text);
        EXPECT_EQ(t.Quality, kNotFound);
    }
    EXPECT_EQ(s.TranslateHint("kurz|lang", "DE", "EN"), "kurz|lang");
}

class TranslateRows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each language pairs a code with a substitute code, and each row holds one text per
        // language in this order; BR names ES, so a row without a Brazilian text can still answer
        // with the Spanish one.
        s.Languages = {{"DE", ""}, {"EN", ""}, {"BR", "ES"}, {"ES", ""}};
        s.Rows = {{"Datei", "File", "", "Archivo"},
                  {"Ordner wählen", "Choose folder", "Escolher pasta", ""},
                  {"Nur Deutsch", "", "", ""}};
    }
    TMLSystem s;
};

TEST_F(TranslateRows, QualitiesFollowWhereTheTextWasFound) {
    struct Case {
        const char* Text;
        const char* To;
        const char* Expected;
        int Quality;
    } cases[] = {
        {"Datei", "EN", "File", kSameOrDirectHit},
        {"Datei", "BR", "Archivo", kFromSubstitute},
        {"DATEI", "EN", "File", kIgnoringCase},
        {"ORDNER WÄHLEN", "BR", "Escolher pasta", kIgnoringCase},
        {"nur deutsch", "EN", "Nur Deutsch", kFromFallback},
        {"Unbekannt", "EN", "Unbekannt", kNotFound},
        {"Datei", "DE", "Datei", kSameOrDirectHit},
        {"Datei", "XX", "Datei", kNotFound},
    };
    // Without a fallback language the "nur deutsch" case would find no EN text; with DE it returns
    // the German column, reported as kFromFallback even though only a case-insensitive match found
    // the row.
    s.Fallback = "DE";
    for (const Case& c : cases) {
        const TTranslation t = s.Translate(c.Text, "DE", c.To);
        EXPECT_EQ(t.Text, c.Expected) << c.Text << " -> " << c.To;
        EXPECT_EQ(t.Quality, c.Quality) << c.Text << " -> " << c.To;
    }
}

TEST_F(TranslateRows, BlanksDotsAndColonsAroundSurviveAndTheAcceleratorMoves) {
    EXPECT_EQ(s.Translate("  Datei ...", "DE", "EN").Text, "  File ...");
    EXPECT_EQ(s.Translate("Datei:", "DE", "EN").Text, "File:");
    EXPECT_EQ(s.Translate("&Datei", "DE", "EN").Text, "&File");
    // An accelerator on an unknown text stays where it was, and the text is returned as written.
    EXPECT_EQ(s.Translate("&Unbekannt", "DE", "EN").Text, "&Unbekannt");
    EXPECT_EQ(s.Translate("   ", "DE", "EN").Text, "   ");
    // A text of only blanks counts as a direct hit, not as not found.
    EXPECT_EQ(s.Translate("   ", "DE", "EN").Quality, kSameOrDirectHit);
}

TEST_F(TranslateRows, HintsTranslateOnlyTheirShortPart) {
    EXPECT_EQ(s.TranslateHint("Datei", "DE", "EN"), "File");
    EXPECT_EQ(s.TranslateHint("Datei|lang bleibt", "DE", "EN"), "File|lang bleibt");
    // With a leading bar the short part is empty, so the long part stays German even though it
    // matches a row.
    EXPECT_EQ(s.TranslateHint("|Datei", "DE", "EN"), "|Datei");
}

TEST(StringTable, LineBreakMarksAndArgumentsAreReplaced) {
    // Entry 1 uses the #13# mark, which becomes a carriage return; entry 2 repeats %1 to show that
    // every occurrence is replaced; index 9 does not exist and yields an empty text.
    const TMLStringList list{{{0, "Test"}, {1, "eins#13#zwei"}, {2, "%1 und %1"}}};
    EXPECT_EQ(StringListText(list, 1), "eins\rzwei");
    EXPECT_EQ(StringListTextWith(list, 2, "/x"), "/x und /x");
    EXPECT_EQ(StringListText(list, 9), "");
    EXPECT_EQ(FolderTextWith(kFolderPathMissing, "/x"), "Der Pfad /x existiert nicht.");
    EXPECT_EQ(FolderText(kFolderCaption), "Ordner auswählen");
    EXPECT_EQ(FolderText(kFolderTableName), "ChooseLocalFolder");
}

}  // namespace
}  // namespace palvex
