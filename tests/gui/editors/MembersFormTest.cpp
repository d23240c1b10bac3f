// The protected-folder editor against the running server: a folder saved in
// the window asks for credentials at once, faults stop the save with their
// message, and closing asks about unsaved changes.

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/Settings.h"
#include "shell/editors/EditGrid.h"
#include "shell/editors/MembersForm.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/EditorTest.h"
#include "support/GuiTest.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// The dialog found under the name MembersForm is expected to be a TMembersForm.
TMembersForm& Form(QWidget& dialog) {
    return static_cast<TMembersForm&>(dialog);
}

// Reads a cell as QString so QCOMPARE and QStringList can use it.
QString GridText(const TEditGrid& grid, int row, int column) {
    return QString::fromStdString(grid.Cell(row, column));
}

// The non-empty cells of the group grid.
QStringList Groups(const TMembersForm& form) {
    // Scans every row of the group grid's first column and skips blank cells, so the list is in
    // grid order.
    QStringList groups;
    for (int row = 0; row < form.GroupsGrid->rowCount(); ++row)
        if (!GridText(*form.GroupsGrid, row, 0).isEmpty())
            groups << GridText(*form.GroupsGrid, row, 0);
    return groups;
}

// Fills the three user columns, name, password and groups; the groups may be comma-separated and
// are saved joined with plus.
void SetUser(TMembersForm& form, int row, const char* name, const char* password,
             const char* groups) {
    form.UsersGrid->SetCell(row, 0, name);
    form.UsersGrid->SetCell(row, 1, password);
    form.UsersGrid->SetCell(row, 2, groups);
}

// Reads the configuration file at the path the settings use, so a save can be compared before and
// after.
std::string IniText() {
    return TempDir::ReadFile(GlobalSettings().IniPath);
}

}  // namespace

class MembersFormTest : public QObject {
    Q_OBJECT

  private slots:
    // The web root holds two folders, fotos and privat, both served without login until a rule is
    // saved.
    void initTestCase() {
        RecordDesktop();
        WriteWebFile("fotos/a.txt", "fotos");
        WriteWebFile("privat/b.txt", "privat");
        port_ = FreePort();
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "Root=" + WebRoot(), "cfg=" + TestIniPath()});
    }
    void cleanupTestCase() { CloseMainWindow(window_); }

    // The first slot sees empty user and folder settings, so the editor offers three default
    // groups, 50 user rows and 4 folder rows.
    void EmptySettingsOfferThreeGroupsAndCloseWithoutAQuestion() {
        const bool shown = WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                QCOMPARE(form.windowTitle(), QStringLiteral(" Freunde / Mitglieder"));
                QCOMPARE(Groups(form), (QStringList{"Freunde", "Hobby", "Firma"}));
                QCOMPARE(form.UsersGrid->rowCount(), 50);
                QCOMPARE(form.DirsGrid->rowCount(), 4);
                QVERIFY(form.StatusLine->text().isEmpty());
                QVERIFY(SaveShot(form, QStringLiteral("members-form")));
                form.reject();  // no question: nothing changed
            });
        QVERIFY(shown);
        // No modal widget remains after reject, so no question box was opened.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void SavedFolderAsksForCredentialsWithoutARestart() {
        // Checks that fotos is open before the save, so the 401 later comes from the saved rule
        // without a server restart.
        QVERIFY(StatusLine(HttpGet(port_, "/fotos/a.txt")).find("200") != std::string::npos);
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // "Freunde, Firma" is stored as Freunde+Firma, and bert's empty groups become
                // standard, as the saved AuthUser string shows.
                SetUser(form, 0, "anna", "geheim", "Freunde, Firma");
                // Spaces inside a password are kept as typed.
                SetUser(form, 1, "bert", "x y", "");
                // The trailing slash of "fotos/" is dropped when saved.
                form.DirsGrid->SetCell(0, 0, "fotos/");
                form.DirsGrid->SetCell(0, 1, "Freunde");
                form.SaveBtn->click();
                // Save leaves the window open and its button enabled.
                QVERIFY(form.SaveBtn->isEnabled());
                form.reject();  // saved: no question
            });
        QCOMPARE(GlobalSettings().AuthUser, "anna:geheim:Freunde+Firma|bert:x y:standard");
        QCOMPARE(GlobalSettings().AuthDir, "fotos:Freunde");
        const std::string ini = IniText();
        // Each line of the ini file ends with CR LF.
        QVERIFY(ini.find("AuthUser=anna:geheim:Freunde+Firma|bert:x y:standard\r\n") !=
                std::string::npos);
        struct stat info {};
        QCOMPARE(stat(GlobalSettings().IniPath.c_str(), &info), 0);
        // The saved file is readable and writable by its owner only, mode 0600.
        QCOMPARE(info.st_mode & 0777, 0600u);

        const std::string refused = HttpGet(port_, "/fotos/a.txt");
        QCOMPARE(StatusLine(refused), std::string("HTTP/1.0 401 Authorization Required"));
        // Basic authentication with realm Login0 is requested for the protected folder.
        QVERIFY(refused.find("WWW-Authenticate: Basic realm=\"Login0\"\r\n") != std::string::npos);
        QCOMPARE(StatusLine(HttpGetAs(port_, "/fotos/a.txt", "anna:geheim")),
                 std::string("HTTP/1.0 200 Ok"));
        // Characters 9 to 11 of a status line such as "HTTP/1.0 401 Authorization Required" are
        // the code, here 401, because bert lacks the Freunde group.
        QCOMPARE(StatusLine(HttpGetAs(port_, "/fotos/a.txt", "bert:x y")).substr(9, 3),
                 std::string("401"));  // standard group only
        // Folders without a rule stay open.
        QCOMPARE(StatusLine(HttpGet(port_, "/privat/b.txt")), std::string("HTTP/1.0 200 Ok"));
        // The last line of the main window's log reports the update.
        QVERIFY(
            LogLines(*window_).last().endsWith(QStringLiteral("Benutzer + Ordner aktualisiert")));
    }

    void ReopenedEditorShowsWhatWasSaved() {
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // Groups are now built from the saved users and sorted: Firma, Freunde, standard.
                QCOMPARE(Groups(form), (QStringList{"Firma", "Freunde", "standard"}));
                QCOMPARE(GridText(*form.UsersGrid, 0, 2), QStringLiteral("Freunde+Firma"));
                // The status line counts the users loaded from the settings.
                QCOMPARE(form.StatusLine->text(), QStringLiteral("2 User geladen"));
                form.reject();
            });
    }

    void FaultStopsTheSaveAndChangesNothing() {
        // Snapshot of the ini text before the refused save, to prove nothing was written.
        const std::string before = IniText();
        TSeenDialog seen;
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [&seen](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // A password without a user name on row 2 is a fault.
                SetUser(form, 2, "", "nur", "");
                AnswerNextMessage(QStringLiteral("OK"), &seen);
                form.SaveBtn->click();
                QVERIFY(form.SaveBtn->isEnabled());
                // Clearing the password returns the grid to its loaded state, so reject closes
                // without the save question.
                form.UsersGrid->SetCell(2, 1, "");
                form.reject();
            });
        // Seen shows the message box appeared at all.
        QVERIFY(seen.Seen);
        QCOMPARE(seen.Caption, QStringLiteral("Fehler"));
        QCOMPARE(seen.Text,
                 QStringLiteral("Benutzername fehlt beim Passwort nur.\nSpeichern abgebrochen."));
        QCOMPARE(IniText(), before);
    }

    void ClosingWithChangesAsksAndCancelKeepsTheWindow() {
        TSeenDialog question;
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [&question](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                form.DirsGrid->SetCell(1, 0, "privat");
                // Answering Abbrechen to the save question cancels the close and keeps the window.
                AnswerNextMessage(QStringLiteral("Abbrechen"), &question);
                form.reject();
                QVERIFY(form.isVisible());
                TSeenDialog second;
                AnswerNextMessage(QStringLiteral("Nein"), &second);
                // close goes through the same question, answered Nein this time, which closes
                // without saving.
                form.close();
                QVERIFY(second.Seen);
                QVERIFY(!form.isVisible());
            });
        QCOMPARE(question.Text, QStringLiteral("Änderungen speichern?"));
        // Sorted so the comparison does not depend on button order.
        question.Buttons.sort();
        QCOMPARE(question.Buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
        QCOMPARE(GlobalSettings().AuthDir, "fotos:Freunde");  // No: nothing saved
        QCOMPARE(StatusLine(HttpGet(port_, "/privat/b.txt")), std::string("HTTP/1.0 200 Ok"));
    }

    void UsersWithoutFoldersAreSavedWithANotice() {
        TSeenDialog notice;
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [&notice](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // Clearing the only folder row saves users with no protected folders and shows an
                // information notice, so fotos is open again.
                form.DirsGrid->SetCell(0, 0, "");
                AnswerNextMessage(QStringLiteral("OK"), &notice);
                form.SaveBtn->click();
                form.reject();
            });
        QCOMPARE(notice.Caption, QStringLiteral("Informationen"));
        QCOMPARE(notice.Text, QStringLiteral("Es wurden Benutzer gespeichert,\naber keine zu "
                                             "schützenden Verzeichnisse definiert."));
        QCOMPARE(GlobalSettings().AuthDir, "");
        QCOMPARE(StatusLine(HttpGet(port_, "/fotos/a.txt")), std::string("HTTP/1.0 200 Ok"));
    }

    void ChooseButtonPutsTheFolderBelowTheRootIntoTheFirstEmptyRow() {
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // Row 0 is filled, so the chosen folder lands in row 1 as its path below the web
                // root.
                form.DirsGrid->SetCell(0, 0, "fotos");
                // The chooser handler types the full path, confirms it with Return, then presses
                // OK.
                OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [](QWidget& chooser) {
                    auto* path = chooser.findChild<QLineEdit*>(QStringLiteral("PathEd"));
                    path->setText(QString::fromStdString(WebRoot() + "privat"));
                    QTest::keyClick(path, Qt::Key_Return);
                    chooser.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
                });
                form.ChooseBtn->click();
                QCOMPARE(GridText(*form.DirsGrid, 1, 0), QStringLiteral("privat"));
                // The grid changed, so reject asks, and Nein discards the change.
                AnswerNextMessage(QStringLiteral("Nein"));
                form.reject();
            });
    }

    void ManyUsersAndFoldersSurviveOpeningAndSaving() {
        std::string users, dirs;
        // 500 users over seven groups: user 0 is "u0:p0:g0", user 1 adds "|u1:p1:g1", and folder 7
        // gets group g0 like folder 0.
        for (int i = 0; i < 500; ++i)
            users += (i ? "|u" : "u") + std::to_string(i) + ":p" + std::to_string(i) + ":g" +
                     std::to_string(i % 7);
        for (int i = 0; i < 50; ++i)
            dirs += (i ? "|d" : "d") + std::to_string(i) + ":g" + std::to_string(i % 7);
        GlobalSettings().AuthUser = users;
        GlobalSettings().AuthDir = dirs;
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // Each grid gets two more rows than entries, 502 and 52.
                QCOMPARE(form.UsersGrid->rowCount(), 502);
                QCOMPARE(form.DirsGrid->rowCount(), 52);
                QCOMPARE(form.StatusLine->text(), QStringLiteral("500 User geladen"));
                form.SaveBtn->click();
                form.reject();
            });
        // Saving reproduces both strings exactly, order included.
        QCOMPARE(GlobalSettings().AuthUser, users);
        QCOMPARE(GlobalSettings().AuthDir, dirs);
    }

    void MalformedSettingsGiveAMessageAndStayUntouched() {
        // The malformed strings are reported as the editor opens, naming the first bad entry, anna
        // with no password.
        GlobalSettings().AuthUser = "anna|bert:pw:Feinde|::|";
        GlobalSettings().AuthDir = "a|b:c";
        TSeenDialog seen;
        // Registered before opening because the message shows during loading.
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                Form(dialog).reject();  // unchanged cells: no question
            });
        QCOMPARE(seen.Text,
                 QStringLiteral("Passwort fehlt beim Benutzer anna.\nSpeichern abgebrochen."));
        // Loading malformed settings does not rewrite them.
        QCOMPARE(GlobalSettings().AuthUser, "anna|bert:pw:Feinde|::|");
        QCOMPARE(GlobalSettings().AuthDir, "a|b:c");
    }

    void UnwritableConfigurationKeepsTheWindowOpenAndAsksAgain() {
        const std::string iniPath = GlobalSettings().IniPath;
        GlobalSettings().AuthUser = "anna:geheim:standard";
        GlobalSettings().AuthDir = "";
        // A file named blocker stands where a folder would be needed, so the ini path below it
        // cannot be written.
        WriteProgramFile("blocker", "a file, not a folder");
        GlobalSettings().IniPath = ProgramDir() + "blocker/palvex.ini";
        TSeenDialog failed, question;
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [&](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                // A folder row with no groups is saved with the standard group, as AuthDir shows.
                form.DirsGrid->SetCell(0, 0, "privat");
                AnswerNextMessage(QStringLiteral("OK"), &failed);
                form.SaveBtn->click();
                AnswerNextMessage(QStringLiteral("Nein"), &question);
                form.reject();
            });
        // The error message names the path that could not be written.
        QCOMPARE(failed.Text, QStringLiteral("Fehler beim Speichern der .ini-Datei\n") +
                                  QString::fromStdString(ProgramDir() + "blocker/palvex.ini"));
        QVERIFY(question.Seen);  // the snapshot stayed old
        // The settings in memory and the running server take the new folder rule even though the
        // file was not written.
        QCOMPARE(GlobalSettings().AuthDir, "privat:standard");
        QCOMPARE(StatusLine(HttpGet(port_, "/privat/b.txt")).substr(9, 3), std::string("401"));
        // Restores the ini path for later slots.
        GlobalSettings().IniPath = iniPath;
    }

    void HelpButtonOpensThePageAndComesBack() {
        // RecordDesktop is called again here; the check expects this recorder to hold exactly the
        // help page URL.
        auto& recorder = RecordDesktop();
        // The help page is looked up as a local file below the program folder.
        WriteProgramFile("Help/DE/members.html", "<p>Hilfe</p>");
        WithDialog(
            QStringLiteral("MembersForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TMembersForm& form = Form(dialog);
                form.HelpBtn->click();
                // The button is disabled while the page is being opened and enabled again
                // afterwards; QTRY_VERIFY waits for that.
                QVERIFY(!form.HelpBtn->isEnabled());
                QTRY_VERIFY(form.HelpBtn->isEnabled());
                form.reject();
            });
        QCOMPARE(recorder.Urls.size(), size_t(1));
        QVERIFY(recorder.Urls[0].toLocalFile().endsWith(QStringLiteral("/Help/DE/members.html")));
    }

  private:
    // Opens the editor through the main window's AuthOptions1 menu action.
    void OpenEditor() { MenuAction(*window_, QStringLiteral("AuthOptions1"))->trigger(); }

    uint16_t port_ = 0;
    std::unique_ptr<TMainWindow> window_;
};

PALVEX_GUI_TEST_MAIN(MembersFormTest)
#include "MembersFormTest.moc"
