// Client file names reduced to one safe name in the target folder.

#include "server/UploadName.h"

#include <gtest/gtest.h>

#include "common/TextConv.h"

namespace palvex {
namespace {

TEST(UploadName, HostileNamesBecomeOneSafeName) {
    const struct {
        std::string In;
        std::string Out;
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"../../x", "x"},
        {"a/b", "b"},
        {"C:\\Users\\me\\doc.txt", "doc.txt"},
        {".htaccess", "htaccess"},
        {"...", ""},
        {"", ""},
        {"  name. . ", "name"},
        {"a\nb\tc\x7f.txt", "a_b_c_.txt"},
        {"what?<is>*this|:\".txt", "what__is__this___.txt"},
        {"page.php", "page_php"},
        {"x.PHP5", "x_PHP5"},
        {"a.php.php", "a_php_php"},
        {".fileinfo", "fileinfo"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"Müller – Straße.pdf", "Müller – Straße.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeUploadName(c.In), c.Out) << c.In;
}

TEST(UploadName, LongNamesKeepTheirExtensionWithinTheLimits) {
    const std::string longName = std::string(300, 'a') + ".jpeg";
    const std::string cut = SafeUploadName(longName);
    EXPECT_LE(Utf8ToWide(cut).size(), kMaxUploadNameChars);
    EXPECT_LE(cut.size(), kMaxUploadNameBytes);
    EXPECT_TRUE(cut.ends_with("a.jpeg"));
    // Characters of two and three bytes are never cut in half.
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "ü€";
    const std::string wide = SafeUploadName(umlauts + ".txt");
    EXPECT_TRUE(IsValidUtf8(wide));
    EXPECT_LE(wide.size(), kMaxUploadNameBytes);
    EXPECT_TRUE(wide.ends_with(".txt"));
    // A numbered long name stays within them too.
    const std::string numbered = NumberedName(cut, 9999);
    EXPECT_LE(numbered.size(), kMaxUploadNameBytes);
    EXPECT_TRUE(numbered.ends_with("a (9999).jpeg"));
    // The cut of a name whose last dot starts no extension (too long for
    // one) can end in "x...ab"; reducing the result again keeps it.
    const std::string exposed =
        SafeUploadName(std::string(230, 'x') + "...ab.." + std::string(40, 'y'));
    EXPECT_EQ(SafeUploadName(exposed), exposed);
    EXPECT_LE(exposed.size(), kMaxUploadNameBytes);
}

TEST(UploadName, NumberedNamesGoBeforeTheExtension) {
    EXPECT_EQ(NumberedName("photo.jpg", 1), "photo.jpg");
    EXPECT_EQ(NumberedName("photo.jpg", 2), "photo (2).jpg");
    EXPECT_EQ(NumberedName("README", 3), "README (3)");
    EXPECT_EQ(NumberedName("archive.tar.gz", 2), "archive.tar (2).gz");
    const TSystemTime t{2026, 12, 0, 13, 11, 5, 9, 0};
    EXPECT_EQ(GeneratedUploadName(t), "upload 2026-12-13 11-05-09");
}

}  // namespace
}  // namespace palvex
