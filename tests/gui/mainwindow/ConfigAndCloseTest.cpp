// The configuration menu, the window words and closing: what is loaded,
// what is written and which questions come.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "app/ServerWiring.h"
#include "config/ProgramPaths.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Looks up a window's menu action by object name, taking a plain C string.
QAction* Item(const QWidget& window, const char* name) {
    return MenuAction(window, QLatin1String(name));
}

// The default .ini location. init deletes this file before every test, so whether it exists
// afterwards shows whether the program wrote settings.
std::string IniPath() {
    return ProgramPaths().DefaultIniPath;
}

// Replaces the file's whole content. If the file cannot be opened for writing, nothing is written
// and no error is raised.
void WriteText(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.data(), text.size());
}

// The names a file view lists in its folder.
QStringList Names(const QListView& view) {
    // Lists only the rows directly under the view's root index, which is the folder the view
    // currently shows, and reads the text of column 0.
    QStringList names;
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(view.rootIndex()); ++row)
        names << model.index(row, 0, view.rootIndex()).data().toString();
    return names;
}

std::string ReadText(const std::string& path) {
    return TempDir::ReadFile(path);
}

}  // namespace

// Unlike the accessibility test, each test opens its own window and cleanup closes it. init gives
// every test a fresh desktop recorder, no saved .ini and a new port number.
class ConfigAndCloseTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        desktop_ = &RecordDesktop();
        QFile::remove(QString::fromStdString(IniPath()));
        port_ = FreePort();
    }
    void cleanup() {
        ClearDialogHandlers();
        CloseMainWindow(window_);
        // The speed limit is global and outlasts the window. Resetting it to 0 keeps a limit
        // chosen from the menu in one test from affecting the next.
        SetSpeedLimit(0);
    }

    void ReloadOfAMissingFileKeepsTheServer() {
        // The message answer is queued before the reload so the error box is answered when it
        // appears. Afterwards the server must still accept connections on the first port.
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        window_->LoadConfigurationAndRestart(ProgramDir() + "missing.ini");
        QCOMPARE(seen.Text, QStringLiteral("Datei konnte nicht geladen werden."));
        QVERIFY(Connect(port_) >= 0);
        QCOMPARE(GlobalServer().Port, port_);
    }

    void ReloadOfAnotherFileMovesTheServer() {
        // No Port= setting is given, so the first server listens on whatever port it picks. The
        // reload file names another free port.
        window_ = OpenMainWindow({});
        const uint16_t other = FreePort();
        WriteText(ProgramDir() + "other.ini", "Port=" + std::to_string(other) + "\r\n");
        const uint16_t first = GlobalServer().Port;
        QVERIFY(GlobalServer().Active);
        window_->LoadConfigurationAndRestart(ProgramDir() + "other.ini");
        // The restart completes asynchronously, so QTRY_COMPARE polls the status text until it
        // names the new port or times out.
        QTRY_COMPARE(window_->StatusText(),
                     QStringLiteral("Server gestartet an Port %1").arg(other));
        // The old port must be closed after the move. The only exception is when FreePort happened
        // to return the same number.
        QVERIFY(Connect(first) < 0 || first == other);
        // A real request on the new port must get a response whose status line begins with the
        // protocol version "HTTP/1.0".
        QCOMPARE(StatusLine(HttpGet(other, "/")).substr(0, 8), std::string("HTTP/1.0"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Port %1 (Morvi Webserver)").arg(other));
    }

    void BinaryConfigurationChangesNothingHarmful() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        // The literal starts with a NUL, so the length has to be given explicitly. 12 bytes cover
        // everything up to and including "\n" and leave out the trailing "\0".
        WriteText(ProgramDir() + "binary.ini", std::string("\0\x01\xFF\xFEPort=\x80\r\n\0", 12));
        window_->LoadConfigurationAndRestart(ProgramDir() + "binary.ini");
        // Only requires that the server starts again. No particular port or setting is checked.
        QTRY_VERIFY(window_->StatusText().startsWith(QStringLiteral("Server gestartet")));
    }

    void SaveWritesTheSettingsText() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        // Switching the decoration off makes the settings differ from the saved ones, which the
        // saved text then has to reflect as "noDeco".
        Item(*window_, "Decoration1")->trigger();
        Item(*window_, "Konfigurationspeichern1")->trigger();
        QCOMPARE(GlobalSettings().IniPath, IniPath());
        QCOMPARE(ReadText(IniPath()), SettingsToText());
        QVERIFY(ReadText(IniPath()).find("noDeco") != std::string::npos);
        // After saving, the saved snapshot equals the current text. A later close therefore finds
        // nothing unsaved.
        QCOMPARE(GlobalSettings().SavedText, SettingsToText());
    }

    void ClosingWithChangesAnsweredYesSavesThenAsksAboutTheServer() {
        // Ticking StartupMaximize1 creates an unsaved change, so closing asks first whether to
        // save. Two answers are queued in the order the questions could come.
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        Item(*window_, "StartupMaximize1")->trigger();
        TSeenDialog save, stop;
        AnswerNextMessage(QStringLiteral("Ja"), &save);
        AnswerNextMessage(QStringLiteral("Ja"), &stop);
        QVERIFY(window_->close());
        QCOMPARE(save.Text, QStringLiteral("Einstellungen speichern?"));
        QCOMPARE(save.Caption, QStringLiteral("Bestätigung"));
        // The buttons are sorted before comparing, so only which buttons are offered is checked,
        // not their order on screen.
        save.Buttons.sort();
        QCOMPARE(save.Buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
        QVERIFY(ReadText(IniPath()).find("GUI=maximize") != std::string::npos);
        QVERIFY(!stop.Seen);  // Yes on the first question clears the second
    }

    // Answering No to saving closes without writing the .ini. It also skips the server question,
    // so the second queued answer stays unused, which DialogsPending confirms and cleanup then
    // clears.
    void ClosingAnsweredNoAsksNothingMore() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        Item(*window_, "StartupMaximize1")->trigger();
        TSeenDialog save, stop;
        AnswerNextMessage(QStringLiteral("Nein"), &save);
        AnswerNextMessage(QStringLiteral("Nein"), &stop);
        QVERIFY(window_->close());
        QVERIFY(save.Seen);
        QVERIFY(!stop.Seen);
        QVERIFY(!QFile::exists(QString::fromStdString(IniPath())));
        QVERIFY(DialogsPending());
    }

    void ClosingCancelledStaysOpen() {
        // Cancel makes close() return false. The window stays visible and still asks on the next
        // close.
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        Item(*window_, "StartupMinimize1")->trigger();
        AnswerNextMessage(QStringLiteral("Abbrechen"));
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());
        QVERIFY(window_->ConfirmOnClose());
    }

    void UnchangedSettingsAskOnlyAboutTheServer() {
        // Without changes the save question is skipped. No to the server question keeps the window
        // open; a second close answered Yes ends the program and sets the status text.
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        TSeenDialog stop;
        AnswerNextMessage(QStringLiteral("Nein"), &stop);
        QVERIFY(!window_->close());
        QCOMPARE(stop.Text, QStringLiteral("Server wirklich beenden?"));
        stop.Buttons.sort();
        QCOMPARE(stop.Buttons, (QStringList{"&Ja", "&Nein"}));
        AnswerNextMessage(QStringLiteral("Ja"));
        QVERIFY(window_->close());
        QCOMPARE(window_->StatusText(), QStringLiteral("Programm wird beendet"));
    }

    void QuitWithoutQuestionsDropsChanges() {
        // The quit menu item leaves without any dialog and drops the unsaved decoration change, so
        // no .ini appears.
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        Item(*window_, "Decoration1")->trigger();
        Item(*window_, "Programmbeenden1")->trigger();
        QVERIFY(!window_->isVisible());
        QVERIFY(!DialogsPending());
        QVERIFY(!QFile::exists(QString::fromStdString(IniPath())));
    }

    void FailedSaveOnClosingKeepsTheWindowOpen() {
        // A file where a folder should be: not even root can save there.
        WriteText(ProgramDir() + "plainfile", "x");
        // The cfg= path puts the .ini beneath a plain file, so saving it on close fails.
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "cfg=" + ProgramDir() + "plainfile/x.ini"});
        Item(*window_, "Decoration1")->trigger();
        TSeenDialog error;
        // Yes answers the save question and OK answers the error box that follows. The failed save
        // then refuses the close.
        AnswerNextMessage(QStringLiteral("Ja"));
        AnswerNextMessage(QStringLiteral("OK"), &error);
        QVERIFY(!window_->close());
        QVERIFY(error.Text.startsWith(QStringLiteral("Fehler beim Speichern der .ini-Datei\n")));
        QVERIFY(window_->isVisible());
    }

    void WindowWordsAreReadAndWrittenCleanly() {
        // The GUI value holds comma-separated words and includes empty entries. "request:4kbps"
        // must map to limit level 2 and tick Limit4kb.
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "GUI=noDeco,,HeaderViewOff,", "Limit=request:4kbps"});
        QVERIFY(!Item(*window_, "Decoration1")->isChecked());
        QVERIFY(!Item(*window_, "HeaderView1")->isChecked());
        QVERIFY(window_->findChild<QWidget*>(QStringLiteral("PageControl"))->isHidden());
        QVERIFY(Item(*window_, "Limit4kb")->isChecked());
        QVERIFY(!Item(*window_, "Limit0")->isChecked());
        QCOMPARE(CurrentSpeedLimit(), uint8_t(2));
        // The GUI text is kept verbatim until a window setting changes.
        QCOMPARE(GlobalSettings().GUI, std::string("noDeco,,HeaderViewOff,"));
        Item(*window_, "HeaderView1")->trigger();
        // Showing the header view again removes HeaderViewOff and rebuilds the text from the
        // remaining words, dropping the empty entries: "noDeco,,HeaderViewOff," becomes "noDeco".
        QCOMPARE(GlobalSettings().GUI, std::string("noDeco"));
        Item(*window_, "logMiniImages1")->trigger();
        Item(*window_, "Decoration1")->trigger();
        // logMiniImages1 adds DoNotLogSmallImages and Decoration1 removes noDeco, which leaves
        // that single word.
        QCOMPARE(GlobalSettings().GUI, std::string("DoNotLogSmallImages"));
        // Limit1kb sets level 1, and the checks show only one limit item is ticked at a time.
        Item(*window_, "Limit1kb")->trigger();
        QCOMPARE(CurrentSpeedLimit(), uint8_t(1));
        QVERIFY(Item(*window_, "Limit1kb")->isChecked() &&
                !Item(*window_, "Limit4kb")->isChecked());
        // The menu's limit is for this run only.
        QCOMPARE(GlobalSettings().Limit, std::string("request:4kbps"));
        // ... and holds over a restart on a reloaded configuration.
        const std::string ini = ProgramDir() + "limit.ini";
        WriteText(ini, "Port=" + std::to_string(port_) + "\r\nLimit=request:4kbps\r\n");
        window_->LoadConfigurationAndRestart(ini);
        auto* top = window_->findChild<QWidget*>(QStringLiteral("TopPanel"));
        // The restart completes asynchronously. The test polls until the top panel is enabled
        // again and the server is active before reading the limit.
        QTRY_VERIFY(top->isEnabled() && GlobalServer().Active);
        QCOMPARE(CurrentSpeedLimit(), uint8_t(1));
        QVERIFY(Item(*window_, "Limit1kb")->isChecked());
    }

    void FileInfoIsCreatedOnceAndEdited() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        const std::string folder = ProgramDir() + "info folder/";
        QDir().mkpath(QString::fromStdString(folder));
        // The handler picks the .FileInfo name inside the folder and accepts the dialog through
        // its accept slot.
        OnNextDialog(QStringLiteral("FileInfoSaveDialog"), [folder](QWidget& w) {
            auto& dialog = static_cast<QFileDialog&>(w);
            QCOMPARE(dialog.windowTitle(), QStringLiteral(".FileInfo bearbeiten"));
            dialog.selectFile(QString::fromStdString(folder + ".FileInfo"));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        Item(*window_, "CreateFileInfo1")->trigger();
        const std::string bytes = ReadText(folder + ".FileInfo");
        // The new file must begin with the bytes FF FE. It must also be handed to the desktop's
        // editor exactly once, under its full path.
        QCOMPARE(bytes.substr(0, 2), std::string("\xFF\xFE"));
        QCOMPARE(desktop_->Edited.size(), size_t(1));
        QCOMPARE(desktop_->Edited.front(), QString::fromStdString(folder + ".FileInfo"));

        // Choosing the existing file again edits it: no question, no new content.
        QPointer<QWidget> asked;
        // Every 20 ms the guard closes any modal window other than the file dialog and records it
        // in asked. A question that pops up therefore cannot block the test, and its appearance is
        // detected.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [&asked] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() == QStringLiteral("FileInfoSaveDialog")) return;
            asked = modal;
            modal->close();
        });
        guard.start(20);
        OnNextDialog(QStringLiteral("FileInfoSaveDialog"), [folder](QWidget& w) {
            auto& dialog = static_cast<QFileDialog&>(w);
            dialog.selectFile(QString::fromStdString(folder + ".FileInfo"));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        Item(*window_, "CreateFileInfo1")->trigger();
        guard.stop();
        QVERIFY(!asked);
        QCOMPARE(desktop_->Edited.size(), size_t(2));
        // Editing an existing file must leave its bytes unchanged and open the editor a second
        // time.
        QCOMPARE(ReadText(folder + ".FileInfo"), bytes);
    }

    void AllFilesFilterShowsNamesWithoutADot() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        const std::string folder = ProgramDir() + "ini folder/";
        QDir().mkpath(QString::fromStdString(folder));
        WriteText(folder + "LIESMICH", "ohne Punkt");
        WriteText(folder + "a.ini", "");
        QStringList listed;
        OnNextDialog(QStringLiteral("iniOpenDialog"), [&folder, &listed](QWidget& w) {
            auto& dialog = static_cast<QFileDialog&>(w);
            dialog.setDirectory(QString::fromStdString(folder));
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // One Down key moves the type combo from the first filter to the second, "alle Dateien
            // (*.*)".
            QTest::keyClick(types, Qt::Key_Down);
            QCOMPARE(types->currentText(), QStringLiteral("alle Dateien (*.*)"));
            auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
            // The file view fills its list asynchronously, so the test polls until LIESMICH, the
            // name without a dot, shows up before copying the names out.
            QTRY_VERIFY(Names(*view).contains(QStringLiteral("LIESMICH")));
            listed = Names(*view);
            SaveShot(dialog, QStringLiteral("ini-open-all-files"));
            // Rejecting the dialog closes it without loading anything, so the window and server
            // stay as they were.
            dialog.reject();
        });
        Item(*window_, "Konfigurationladen1")->trigger();
        QVERIFY(listed.contains(QStringLiteral("a.ini")));
        QVERIFY(listed.contains(QStringLiteral("LIESMICH")));
    }

    void EditingTheIniSavesFirstAndOffersReload() {
        window_ = OpenMainWindow({"Port=" + std::to_string(port_)});
        TSeenDialog offer;
        // Cancel answers the reload offer. The remaining checks show the .ini was written even
        // though init deleted it, and that the editor was opened once.
        AnswerNextMessage(QStringLiteral("Abbrechen"), &offer);
        Item(*window_, "iniDateibearbeiten1")->trigger();
        QVERIFY(QFile::exists(QString::fromStdString(IniPath())));
        QCOMPARE(desktop_->Edited.size(), size_t(1));
        QCOMPARE(offer.Text, QStringLiteral("Nach Änderungen mit dem externen Editor\nmüssen Sie "
                                            "die Konfiguration hier neu laden (Server-Neustart)."));
        QCOMPARE(offer.Caption, QStringLiteral("Informationen"));
    }

  private:
    // Reset in init to the recorder that RecordDesktop returns for each test. It collects the URLs
    // and files the program hands to the desktop.
    TRecordingDesktop* desktop_ = nullptr;
    std::unique_ptr<TMainWindow> window_;
    uint16_t port_ = 0;
};

// The macro provides main, and the .moc include provides the meta-object code for this in-file
// Q_OBJECT class.
PALVEX_GUI_TEST_MAIN(ConfigAndCloseTest)
#include "ConfigAndCloseTest.moc"
