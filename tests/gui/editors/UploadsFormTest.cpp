// The upload-folder editor and the archive item of the "Ordner" menu
// against the running server: a saved folder offers the upload form at once,
// a fault stops the save with its message.

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "config/Settings.h"
#include "shell/editors/EditGrid.h"
#include "shell/editors/UploadsForm.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/EditorTest.h"
#include "support/GuiTest.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Hands back the dialog WithDialog found as the upload form; static_cast checks nothing, so it
// must only be given the widget found under the name "UploadsForm".
TUploadsForm& Form(QWidget& dialog) {
    return static_cast<TUploadsForm&>(dialog);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

class UploadsFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Writes fotos/a.txt so that /fotos/ exists as a listing, then opens the main window on a free
    // port with that web root and the test ini file.
    void initTestCase() {
        RecordDesktop();
        WriteWebFile("fotos/a.txt", "fotos");
        port_ = FreePort();
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "Root=" + WebRoot(), "cfg=" + TestIniPath()});
    }
    void cleanupTestCase() { CloseMainWindow(window_); }

    void SavedFolderOffersTheFormWithoutARestart() {
        // The form must be missing before the save, so the last check of the test can only pass
        // because the save switched it on while the server kept running.
        QVERIFY(!Contains(HttpGet(port_, "/fotos/"), "UploadForm"));
        const bool shown = WithDialog(
            QStringLiteral("UploadsForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TUploadsForm& form = Form(dialog);
                QCOMPARE(form.windowTitle(), QStringLiteral(" Uploads"));
                QCOMPARE(form.DirsGrid->rowCount(), 4);
                // Column 0 holds the folder and column 1 its group; "fotos/" with "*" is expected
                // to come back as UploadDir "fotos:*", written to the ini with a CRLF line end.
                form.DirsGrid->SetCell(0, 0, "fotos/");
                form.DirsGrid->SetCell(0, 1, "*");
                QVERIFY(SaveShot(form, QStringLiteral("uploads-form")));
                form.SaveBtn->click();
                form.reject();  // saved: no question
            });
        // False when the dialog never appeared, in which case none of the checks inside the lambda
        // ran.
        QVERIFY(shown);
        QCOMPARE(GlobalSettings().UploadDir, std::string("fotos:*"));
        QVERIFY(Contains(TempDir::ReadFile(GlobalSettings().IniPath), "UploadDir=fotos:*\r\n"));
        QVERIFY(Contains(HttpGet(port_, "/fotos/"), "class=\"UploadForm\""));
    }

    void GroupWithoutUsersStopsTheSave() {
        // The ini text from before, compared byte for byte at the end to show that the refused
        // save wrote nothing.
        const std::string before = TempDir::ReadFile(GlobalSettings().IniPath);
        TSeenDialog seen;
        WithDialog(
            QStringLiteral("UploadsForm"), [this] { OpenEditor(); },
            [&seen](QWidget& dialog) {
                TUploadsForm& form = Form(dialog);
                form.DirsGrid->SetCell(0, 1, "Hobby");
                // Armed before the click because the message appears while the save is running;
                // seen records its text.
                AnswerNextMessage(QStringLiteral("OK"), &seen);
                form.SaveBtn->click();
                // Puts the group back to "*" before closing, so the form again holds the value
                // that was saved earlier.
                form.DirsGrid->SetCell(0, 1, "*");
                form.reject();
            });
        QVERIFY(seen.Seen);
        QCOMPARE(seen.Text, QStringLiteral("Ordner fotos gehört zur nicht definierten Gruppe "
                                           "Hobby\nSpeichern abgebrochen."));
        QCOMPARE(TempDir::ReadFile(GlobalSettings().IniPath), before);
    }

    void ArchiveItemSwitchesTheListingLink() {
        QAction* item = MenuAction(*window_, QStringLiteral("ZipDownload1"));
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        item->trigger();
        // The first trigger checks the item and sets ZipDownload; the second turns both off again,
        // so the link vanishes from the listing and later tests start without it.
        QVERIFY(GlobalSettings().ZipDownload);
        QVERIFY(Contains(HttpGet(port_, "/fotos/"), "Ordner als ZIP"));
        item->trigger();
        QVERIFY(!Contains(HttpGet(port_, "/fotos/"), "Ordner als ZIP"));
    }

  private:
    // Triggers the menu item that opens the dialog WithDialog is waiting for.
    void OpenEditor() { MenuAction(*window_, QStringLiteral("UploadOptions1"))->trigger(); }

    uint16_t port_ = 0;
    std::unique_ptr<TMainWindow> window_;
};

PALVEX_GUI_TEST_MAIN(UploadsFormTest)
#include "UploadsFormTest.moc"
