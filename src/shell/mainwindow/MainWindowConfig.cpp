// The main window's file, folder, chat, address and info menus, and the
// configuration actions behind the file menu.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/PathOps.h"
#include "config/Settings.h"
#include "shell/desktop/DesktopLinks.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/BlockForm.h"
#include "shell/editors/MembersForm.h"
#include "shell/logic/FileInfoTemplate.h"
#include "shell/logic/FolderTexts.h"
#include "shell/logscreen/LogScreenHooks.h"
#include "shell/mainwindow/MainWindow.h"
#include "shell/mainwindow/TopPanel.h"

namespace palvex {

namespace {

constexpr std::string_view kLoadFailedText = "Datei konnte nicht geladen werden.";
constexpr std::string_view kReloadAfterEditText =
    "Nach Änderungen mit dem externen Editor\rmüssen Sie die Konfiguration hier neu laden "
    "(Server-Neustart).";
constexpr std::string_view kUsersUpdatedText = "Benutzer + Ordner aktualisiert";
constexpr std::string_view kIniDialogTitle = "Konfiguration laden";
constexpr std::string_view kIniFilter = "Konfiguration (*.ini *.cfg *.txt);;alle Dateien (*.*)";
constexpr std::string_view kAllFilesPattern = "(*.*)";
constexpr std::string_view kFileInfoDialogTitle = ".FileInfo bearbeiten";
constexpr std::string_view kFileInfoName = ".FileInfo";
constexpr std::string_view kFileInfoFilter = ".FileInfo (*.FileInfo)";
// Pause between stopping and starting the server on a new configuration.
constexpr int kRestartPauseMs = 200;

// "alle Dateien (*.*)" means every file, with a dot in its name or not; the
// dialog would take the pattern literally.
void ShowAllFilesUnderStarDotStar(QFileDialog& dialog) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        if (!f.endsWith(Q(kAllFilesPattern))) return;
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            model->setNameFilters({QStringLiteral("*")});
    });
}

}  // namespace

void TMainWindow::LoadConfigurationClick() {
    QFileDialog dialog(this, Q(kIniDialogTitle));
    dialog.setObjectName(QStringLiteral("iniOpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    dialog.setNameFilter(Q(kIniFilter));
    ShowAllFilesUnderStarDotStar(dialog);
    if (!iniOpenPath_.isEmpty()) dialog.selectFile(iniOpenPath_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    LoadConfigurationAndRestart(U8(dialog.selectedFiles().first()));
}

void TMainWindow::LoadConfigurationAndRestart(const std::string& path) {
    if (!LoadSettingsFile(path)) {
        ErrorBox(kLoadFailedText);
        return;
    }
    top_->setEnabled(false);
    mid_->setEnabled(false);
    QCoreApplication::processEvents();
    StopServerAside(
        [this] { QTimer::singleShot(kRestartPauseMs, this, &TMainWindow::ReloadStopped); });
}

// Stopping waits for running requests (seconds at worst); a thread of its own
// does the waiting, so the window stays alive meanwhile.
void TMainWindow::StopServerAside(std::function<void()> then) {
    WaitForServerStop();
    stopper_ = std::thread([this, then = std::move(then)] {
        StopConfiguredServer();
        QMetaObject::invokeMethod(
            this,
            [this, then] {
                WaitForServerStop();
                then();
            },
            Qt::QueuedConnection);
    });
}

void TMainWindow::WaitForServerStop() {
    if (stopper_.joinable()) stopper_.join();
}

// The second half of a reload, after the pause.
void TMainWindow::ReloadStopped() {
    ApplySettingsAndStart(!GlobalSettings().PortGiven);
    top_->setEnabled(true);
    mid_->setEnabled(true);
}

// Saves to the configuration file in use; a failure is reported and
// leaves SavedText as it was, so closing asks again.
bool TMainWindow::SaveConfiguration() {
    if (SaveSettingsFile("")) return true;
    ErrorBox(std::string(kIniSaveFailed) + "\r" + GlobalSettings().IniPath);
    return false;
}

void TMainWindow::EditIniFileClick() {
    const TServerSettings& s = GlobalSettings();
    const bool exists = FileExists(s.IniPath);
    if ((!exists || SettingsToText() != s.SavedText) && !SaveConfiguration()) return;
    if (!Desktop().OpenInEditor(Q(GlobalSettings().IniPath))) return;
    if (ShowMessageDialog(kReloadAfterEditText, TMsgKind::Information, kBtnOk | kBtnCancel) ==
        TMsgResult::Ok)
        LoadConfigurationAndRestart(GlobalSettings().IniPath);
}

void TMainWindow::CreateFileInfoClick() {
    QFileDialog dialog(this, Q(kFileInfoDialogTitle));
    dialog.setObjectName(QStringLiteral("FileInfoSaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Choosing an existing .FileInfo is how it is edited, not a replacement.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setNameFilter(Q(kFileInfoFilter));
    dialog.setDirectory(fileInfoFolder_);
    dialog.selectFile(Q(kFileInfoName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString file = dialog.selectedFiles().first();
    if (!CreateFileInfoIfMissing(U8(file))) {
        ErrorBox(FolderTextWith(kFolderNotCreated, U8(file)));
        return;
    }
    Desktop().OpenInEditor(file);
}

void TMainWindow::AuthOptionsClick() {
    if (ShowMembersEditor(this)) LogMessage(kUsersUpdatedText, TLogKind::Green);
}

}  // namespace palvex
