/*
 * Tests how the server settings record is built and stored. InitSettings reads the ini file and
 * then applies command-line key=value pairs over it. ApplySettingsList parses lines, and
 * SettingsToText writes the record back in a fixed key order. SaveSettingsFile and
 * LoadSettingsFile write and read that text, keeping IniPath, SavedText and IniError up to date.
 * Every test uses a TProgramPaths whose program, config and data folders all point at one
 * temporary "prog" folder, so relative names such as "other.ini" or "WebRoot/" land there. The
 * save cases check that a refused or failed write leaves both the record and the existing file
 * unchanged.
 */
#include "config/Settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "common/TextConv.h"
#include "config/PathOps.h"
#include "config/UnreadableIni.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

using TArgs = std::vector<std::string>;

class SettingsTest : public ::testing::Test {
  protected:
    // DefaultIniPath is only named here, not created, so InitSettings starts without a file unless
    // a test writes one.
    SettingsTest() {
        std::filesystem::create_directories(tmp / "prog");
        paths.ExePath = tmp / "prog/palvex";
        paths.ProgramFolder = paths.ConfigFolder = paths.DataFolder = tmp / "prog/";
        paths.DefaultIniPath = tmp / "prog/palvex.ini";
    }
    // Gives the absolute path of a name inside the program folder, for comparison with stored
    // paths.
    std::string Prog(const std::string& name) const { return tmp / ("prog/" + name); }

    test::TempDir tmp;
    TProgramPaths paths;
    TServerSettings s;
};

TEST_F(SettingsTest, DefaultsWithoutFileOrArguments) {
    // With no file and no arguments, Root defaults to WebRoot/ beside the program and is created.
    // SavedText then holds the defaults' text, which has only the Root, Listing and ListingTitle
    // lines.
    ASSERT_TRUE(InitSettings(s, {}, paths));
    EXPECT_EQ(s.Port, 80);
    EXPECT_FALSE(s.PortGiven);
    EXPECT_TRUE(s.Listing);
    EXPECT_EQ(s.Server, "morvi/1.3 (Win32)");
    EXPECT_EQ(s.IniPath, paths.DefaultIniPath);
    EXPECT_EQ(WideToUtf8(s.Root), Prog("WebRoot/"));
    EXPECT_TRUE(FolderExists(s.Root));
    EXPECT_EQ(s.SavedText, "Root=WebRoot/\r\nListing=1\r\nListingTitle=Directory Listing\r\n");
}

TEST_F(SettingsTest, CommandLineWinsOverFile) {
    tmp.Write("prog/palvex.ini", "Port=81\r\nServer=FromFile\r\n");
    // The file sets Port=81 and Server. The argument overrides only Port, so Server keeps the
    // file's value, and the regenerated text carries the argument's port.
    ASSERT_TRUE(InitSettings(s, TArgs{"Port=8080"}, paths));
    EXPECT_EQ(s.Port, 8080);
    EXPECT_TRUE(s.PortGiven);
    EXPECT_EQ(s.Server, "FromFile");
    EXPECT_TRUE(SettingsToText(s, paths).starts_with("Port=8080\r\nServer=FromFile\r\n"));
}

TEST_F(SettingsTest, CfgArgumentChoosesFileInProgramFolder) {
    tmp.Write("prog/other.ini", "Port=81\ncfg=third.ini\n");
    // cfg names a file in the program folder. The cfg line inside that file is not followed, since
    // IniPath stays other.ini.
    ASSERT_TRUE(InitSettings(s, TArgs{"cfg=other.ini"}, paths));
    EXPECT_EQ(s.Port, 81);
    EXPECT_EQ(s.IniPath, Prog("other.ini"));
    s.Port = 82;
    // An empty name saves to the current IniPath, and the default palvex.ini is never created.
    ASSERT_TRUE(SaveSettingsFile(s, "", paths));
    EXPECT_TRUE(test::TempDir::ReadFile(Prog("other.ini")).starts_with("Port=82\r\n"));
    EXPECT_FALSE(FileExists(paths.DefaultIniPath));
}

TEST_F(SettingsTest, StartUpPortCheck) {
    const struct {
        std::string arg;
        bool ok;
        int32_t port;
    } cases[] = {{"Port=0", false, 0},
                 {"Port=70000", false, 70000},
                 {"Port=65535", true, 65535},
                 {"Port=abc", true, 80},
                 {"Port=99999999999", true, 80}};
    for (const auto& c : cases) {
        TServerSettings fresh;
        EXPECT_EQ(InitSettings(fresh, TArgs{c.arg}, paths), c.ok) << c.arg;
        EXPECT_EQ(fresh.Port, c.port) << c.arg;
        EXPECT_TRUE(fresh.PortGiven) << c.arg;
    }
}

TEST_F(SettingsTest, LinesAreReadByTheirFirstKey) {
    // Only the first line whose key matches counts. "Port = 81" is not Port because of the blank
    // before "=", so "port=82" wins and "PORT=83" is ignored. The empty first Server line also
    // shadows "Server=late". Values are trimmed. "yes" does not turn Listing on. Root's
    // backslashes become slashes under the program folder with a trailing slash, -1 gives
    // 0xFFFFFFFF, and a value may itself contain "=".
    ApplySettingsList(
        s,
        TArgs{"Port = 81", "port=82", "PORT=83", "Server=", "Server=late", "GUI=  maximize \t",
              "Listing=yes", "Root=sub\\dir", "IP=-1", "no equals sign", "=empty key", "Index=a=b"},
        paths);
    EXPECT_EQ(s.Port, 82);
    EXPECT_EQ(s.Server, "morvi/1.3 (Win32)");  // the first Server line is empty
    EXPECT_EQ(s.GUI, "maximize");
    EXPECT_FALSE(s.Listing);
    EXPECT_EQ(WideToUtf8(s.Root), Prog("sub/dir/"));
    EXPECT_EQ(s.IP, 0xFFFFFFFFu);
    EXPECT_EQ(s.Index, "a=b");
    // A second list is applied over the record: an absolute Root gains its trailing slash, and
    // Listing=1 turns listing back on.
    ApplySettingsList(s, TArgs{"Root=/web", "IP=abc", "Listing=1"}, paths);
    EXPECT_EQ(s.Root, u"/web/");
    EXPECT_EQ(s.IP, 0xFFFFFFFFu);
    EXPECT_TRUE(s.Listing);
}

// A root beside the program whose name begins with a blank is saved whole:
// relative, the blank would be trimmed on reading and name another folder.
TEST_F(SettingsTest, RootWithALeadingBlankReadsBackTheSame) {
    s.Root = Utf8ToWide(Prog(" Fotos/"));
    const std::string text = SettingsToText(s, paths);
    EXPECT_EQ(text,
              "Root=" + Prog(" Fotos/") + "\r\nListing=1\r\nListingTitle=Directory Listing\r\n");
    TServerSettings again;
    // Only the Root line, up to its first CR, is fed back in.
    ApplySettingsList(again, TArgs{text.substr(0, text.find('\r'))}, paths);
    EXPECT_EQ(again.Root, s.Root);
}

TEST_F(SettingsTest, TextLinesInOrderAndOnlyWhenSet) {
    s.Root = Utf8ToWide(Prog("WebRoot/"));
    s.Index = "INDEX.HTML";
    // An Index of INDEX.HTML is left out of the text, while Start.htm below is written lowercased.
    EXPECT_EQ(SettingsToText(s, paths),
              "Root=WebRoot/\r\nListing=1\r\nListingTitle=Directory Listing\r\n");

    s.Port = 8080;
    s.Server = "srv";
    s.Root = u"/elsewhere/";
    s.MIME = "m";
    s.GUI = "g";
    s.Startup = "st";
    s.AuthDir = "ad";
    s.AuthUser = "au";
    s.Index = "Start.htm";
    s.IndexTemplate = "/elsewhere/tpl/list.html";
    s.Listing = false;
    s.ListingTitle = "t";
    s.ListingInfo = "two\r\nPort=1";  // a line break must not smuggle in a key
    s.ListingBg = "images\\bg.jpg";
    s.LinkTitle = "lt";
    s.LinkDescr = "ld";
    s.Limit = "Request:1KBps";
    s.IPFilter = "f";
    s.IP = 12345;
    s.EchoURL = "http://127.0.0.1:9/ip";
    // A Root outside the program folder is written absolute. IndexTemplate under that root is
    // written relative to it. ListingBg becomes a URL path. The CR LF in ListingInfo turns into
    // two blanks. IP=12345 is not written at all.
    EXPECT_EQ(SettingsToText(s, paths),
              "Port=8080\r\nServer=srv\r\nRoot=/elsewhere/\r\nMIME=m\r\nGUI=g\r\nStartup=st\r\n"
              "AuthDir=ad\r\nAuthUser=au\r\nIndex=start.htm\r\nIndexTemplate=tpl/list.html\r\n"
              "Listing=0\r\nListingTitle=t\r\nListingInfo=two  Port=1\r\n"
              "ListingBg=/images/bg.jpg\r\nLinkTitle=lt\r\nLinkDescr=ld\r\n"
              "Limit=Request:1KBps\r\nIPFilter=f\r\nEchoURL=http://127.0.0.1:9/ip\r\n");
    s.EchoURL = kDefaultEchoURL;  // the default is not written
    EXPECT_EQ(SettingsToText(s, paths).find("EchoURL"), std::string::npos);
}

TEST_F(SettingsTest, SaveAndLoadRoundTrip) {
    ApplySettingsList(
        s,
        TArgs{"Port=8081", "Root=www", "MIME=log=text/plain", "GUI=noDeco", "AuthDir=a",
              "AuthUser=u:p", "Index=home.htm", "ListingTitle=T", "ListingInfo=I",
              "ListingBg=/bg.png", "Limit=Request:4KBps", "IPFilter=x", "Listing=0", "Startup=s",
              "LinkTitle=lt", "LinkDescr=ld", "EchoURL=http://127.0.0.1:1/"},
        paths);
    // Saving under a new name makes it the IniPath and stores the written text in SavedText.
    // Loading it back produces the same text, so every written key survives the round trip.
    ASSERT_TRUE(SaveSettingsFile(s, "saved.ini", paths));
    EXPECT_EQ(s.IniPath, Prog("saved.ini"));
    TServerSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, "saved.ini", paths));
    EXPECT_EQ(SettingsToText(loaded, paths), s.SavedText);
    EXPECT_EQ(loaded.SavedText, s.SavedText);
    EXPECT_EQ(loaded.Port, 8081);
    EXPECT_EQ(loaded.Root, s.Root);
    EXPECT_EQ(loaded.MIME, "log=text/plain");
    EXPECT_EQ(loaded.EchoURL, "http://127.0.0.1:1/");
}

TEST_F(SettingsTest, ZipDownloadIsOffUnlessOneAndSavedLastOnlyWhenOn) {
    EXPECT_FALSE(s.ZipDownload);
    const std::string before = SettingsToText(s, paths);
    // "yes" in a settings list leaves it off; "1" from the command line turns it on, and its line
    // then comes after every other key.
    ApplySettingsList(s, TArgs{"zipdownload=yes"}, paths);
    EXPECT_FALSE(s.ZipDownload);
    EXPECT_EQ(SettingsToText(s, paths), before);
    ApplyCommandLine(s, TArgs{"ZipDownload=1"}, paths);
    EXPECT_TRUE(s.ZipDownload);
    EXPECT_EQ(SettingsToText(s, paths), before + "ZipDownload=1\r\n");
    ASSERT_TRUE(SaveSettingsFile(s, "zip.ini", paths));
    TServerSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, "zip.ini", paths));
    EXPECT_TRUE(loaded.ZipDownload);
}

TEST_F(SettingsTest, HttpsIsOffUnlessGivenAndSavedLastOnlyWhenSet) {
    EXPECT_EQ(s.HttpsPort, 0);
    const std::string before = SettingsToText(s, paths);
    // An empty or non-numeric value leaves 0, and 0 writes no HTTPS lines; a later HttpsPort=0
    // turns HTTPS off again.
    ApplySettingsList(s, TArgs{"HttpsPort=", "httpsport=abc"}, paths);
    EXPECT_EQ(s.HttpsPort, 0);
    EXPECT_EQ(SettingsToText(s, paths), before);
    ApplyCommandLine(s, TArgs{"HttpsPort=8443", "CertFile=tls/c.pem", "KeyFile=tls/k.pem"}, paths);
    EXPECT_EQ(SettingsToText(s, paths),
              before + "HttpsPort=8443\r\nCertFile=tls/c.pem\r\nKeyFile=tls/k.pem\r\n");
    ASSERT_TRUE(SaveSettingsFile(s, "https.ini", paths));
    TServerSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, "https.ini", paths));
    EXPECT_EQ(loaded.HttpsPort, 8443);
    EXPECT_EQ(loaded.CertFile, "tls/c.pem");
    EXPECT_EQ(loaded.KeyFile, "tls/k.pem");
    ApplyCommandLine(loaded, TArgs{"HttpsPort=0"}, paths);
    EXPECT_EQ(loaded.HttpsPort, 0);
}

TEST_F(SettingsTest, BindIsSavedLastOnlyWhenSet) {
    const std::string before = SettingsToText(s, paths);
    ApplyCommandLine(s, TArgs{"Bind=::1"}, paths);
    EXPECT_EQ(s.Bind, "::1");
    EXPECT_EQ(SettingsToText(s, paths), before + "Bind=::1\r\n");
}

TEST_F(SettingsTest, UploadSettingsAreSavedOnlyWhenSet) {
    const std::string before = SettingsToText(s, paths);
    ApplySettingsList(s, TArgs{"MaxUploadMB=0", "maxuploadmb=12"}, paths);
    EXPECT_EQ(s.MaxUploadMB, kDefaultMaxUploadMB);  // the first line counts, and 0 is none
    // "abc" leaves the default, and the default value is not written, so the text is unchanged.
    ApplyCommandLine(s, TArgs{"MaxUploadMB=abc"}, paths);
    EXPECT_EQ(SettingsToText(s, paths), before);
    // UploadDir is written exactly as given, ahead of MaxUploadMB.
    ApplyCommandLine(s, TArgs{"UploadDir=fotos:*|team:Freunde+Firma", "MaxUploadMB=100"}, paths);
    EXPECT_EQ(SettingsToText(s, paths),
              before + "UploadDir=fotos:*|team:Freunde+Firma\r\nMaxUploadMB=100\r\n");
    ASSERT_TRUE(SaveSettingsFile(s, "up.ini", paths));
    TServerSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, "up.ini", paths));
    EXPECT_EQ(loaded.UploadDir, "fotos:*|team:Freunde+Firma");
    EXPECT_EQ(loaded.MaxUploadMB, 100u);
}

TEST_F(SettingsTest, FailedSaveKeepsState) {
    s.IniPath = Prog("old.ini");
    s.SavedText = "before";
    tmp.Write("blocker", "a file, not a folder");
    // The target's parent is a file, so the save fails. IniPath and SavedText must only change
    // after a successful write.
    EXPECT_FALSE(SaveSettingsFile(s, tmp / "blocker/new.ini", paths));
    EXPECT_EQ(s.IniPath, Prog("old.ini"));
    EXPECT_EQ(s.SavedText, "before");
}

TEST_F(SettingsTest, SaveIntoReadOnlyFolderKeepsOldFile) {
    // Root ignores folder permissions, so the save would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    s.IniPath = tmp.Write("prog/old.ini", "Port=81\r\n");
    // Without write permission on the folder, no new file can be created beside old.ini; the
    // permission is restored right after the save.
    std::filesystem::permissions(tmp / "prog", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_FALSE(SaveSettingsFile(s, "", paths));
    std::filesystem::permissions(tmp / "prog", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(test::TempDir::ReadFile(Prog("old.ini")), "Port=81\r\n");
}

// A full disk binds root too: the file-size limit makes the write fail half way.
TEST_F(SettingsTest, SaveThatCannotBeWrittenKeepsOldFile) {
    s.IniPath = tmp.Write("prog/old.ini", "Port=81\r\n");
    // 4096 bytes of ListingInfo make the text far larger than the 16-byte file-size limit set
    // below.
    s.ListingInfo = std::string(4096, 'i');
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write fails with an error instead. The limit and the handler are both restored
    // before the checks.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = before;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const bool saved = SaveSettingsFile(s, "", paths);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::TempDir::ReadFile(Prog("old.ini")), "Port=81\r\n");
    // prog holds only old.ini afterwards, so the partly written file was not left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "prog"), {}), 1);
}

TEST_F(SettingsTest, SaveWithPasswordsTakesReadingAwayFromOthers) {
    namespace fs = std::filesystem;
    const fs::perms readable = fs::perms::group_read | fs::perms::others_read;
    const std::string ini = tmp.Write("prog/palvex.ini", "Port=81\r\n");
    // Group and others can read the file before the first save.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | readable);
    ASSERT_TRUE(SaveSettingsFile(s, "", paths));
    EXPECT_EQ(fs::status(ini).permissions() & readable, readable);  // no passwords: kept
    s.AuthUser = "anna:geheim:standard";
    ASSERT_TRUE(SaveSettingsFile(s, "", paths));
    // Once AuthUser holds a user:password entry, the save leaves the file readable and writable by
    // its owner alone.
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsTest, SaveReplacesFileThroughItsLink) {
    const std::string real = tmp.Write("real.ini", "Port=81\r\n");
    // palvex.ini is a link to real.ini outside prog. The save writes through to the target, keeps
    // the link, and leaves no extra file in prog.
    std::filesystem::create_symlink(real, Prog("palvex.ini"));
    ASSERT_TRUE(SaveSettingsFile(s, "", paths));
    EXPECT_TRUE(std::filesystem::is_symlink(Prog("palvex.ini")));
    EXPECT_EQ(test::TempDir::ReadFile(real), s.SavedText);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "prog"), {}), 1);
}

// A file that is there but cannot be read whole must not count as missing:
// the command line alone would start a server without the file's protected
// folders, and a save would replace the file with defaults.
TEST_F(SettingsTest, ConfigurationThatCannotBeReadIsAnErrorAndNeverOverwritten) {
    const std::string protections = "AuthDir=private\r\nAuthUser=a:b\r\n";
    // The protection lines plus kMaxSettingsFileBytes of '#' make the file larger than the limit.
    // InitSettings still succeeds from the command line, but it records IniError and keeps the
    // default path.
    const std::string big = protections + std::string(kMaxSettingsFileBytes, '#');
    tmp.Write("prog/palvex.ini", big);
    ASSERT_TRUE(InitSettings(s, TArgs{"Port=8080", "Root=/srv"}, paths));
    EXPECT_EQ(s.IniError, "larger than 16 MiB");
    EXPECT_EQ(s.IniPath, paths.DefaultIniPath);
    EXPECT_NE(UnreadableIniMessage(s).find("Die Konfigurationsdatei\r" + s.IniPath +
                                           "\rkann nicht gelesen werden: larger than 16 MiB."),
              std::string::npos);
    // While IniError is set, saving to that file is refused, and the large file stays byte for
    // byte.
    EXPECT_FALSE(SaveSettingsFile(s, "", paths));
    EXPECT_EQ(tmp.Read("prog/palvex.ini"), big);

    TServerSettings folder;
    std::filesystem::create_directories(Prog("dir.ini"));
    // A folder named by cfg gives its own error text and blocks saving in the same way.
    ASSERT_TRUE(InitSettings(folder, TArgs{"cfg=dir.ini"}, paths));
    EXPECT_EQ(folder.IniError, "not a regular file");
    EXPECT_FALSE(SaveSettingsFile(folder, "", paths));

    // Saved elsewhere on purpose, the record names that file from then on.
    EXPECT_TRUE(SaveSettingsFile(s, Prog("new.ini"), paths));
    EXPECT_TRUE(s.IniError.empty());
    EXPECT_EQ(tmp.Read("prog/palvex.ini"), big);

    TServerSettings fresh;
    // A cfg naming a file that does not exist is not an error.
    ASSERT_TRUE(InitSettings(fresh, TArgs{"cfg=missing.ini"}, paths));
    EXPECT_TRUE(fresh.IniError.empty());
}

TEST_F(SettingsTest, HostileFilesNeverBreakLoading) {
    // 4096 bytes in a fixed pattern, with no meaning as settings text.
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    const struct {
        std::string bytes;
        int32_t port;
    } cases[] = {
        {garbage, 80},
        {"Server=" + std::string(1 << 20, 'x') + "\nPort=81", 81},
        {std::string("Port=81\0\nServer=a\0b", 20), 81},
        {"\xEF\xBB\xBFPort=82\r\rServer=x", 82},  // byte-order mark, CR-only lines
        {"\xFF\xFEP\0o\0r\0t\0=\0"
         "8\0003\0",
         80},             // UTF-16 is not read as keys
        {"Port=84", 84},  // no line end at all
    };
    for (const auto& c : cases) {
        TServerSettings fresh;
        const std::string file = tmp.Write("hostile.ini", c.bytes);
        EXPECT_TRUE(LoadSettingsFile(fresh, file, paths));
        EXPECT_EQ(fresh.Port, c.port);
    }
    TServerSettings fresh;
    // A missing file and a folder both fail, and a failed load leaves IniPath empty.
    EXPECT_FALSE(LoadSettingsFile(fresh, tmp / "missing.ini", paths));
    EXPECT_FALSE(LoadSettingsFile(fresh, tmp / "prog", paths));
    EXPECT_TRUE(fresh.IniPath.empty());
}

}  // namespace
}  // namespace palvex
