/*
 * Gives the editor dialogs behaviour they share, built from Qt calls and the global settings: a
 * fixed Verdana pixel font, centring on the current screen, a help button that opens a local help
 * page and locks itself for a moment, the save-or-discard question on close, and putting a folder
 * chosen below the root into a grid as a root-relative cell. GlobalSettings supplies the root and
 * the configuration path; nothing here keeps state between calls.
 */
#include "shell/editors/EditorDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "common/TextConv.h"
#include "config/HelpTopics.h"
#include "config/ProgramPaths.h"
#include "config/RootRelative.h"
#include "config/Settings.h"
#include "shell/QtText.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditGrid.h"

namespace palvex {

namespace {

constexpr int kFontPixels = 13;
constexpr std::string_view kSaveChangesQuestion = "Änderungen speichern?";
constexpr std::string_view kHelpText = "Online-Hilfe";
constexpr std::string_view kCloseText = "Schließen";
// Two waits of 200 ms before the help button works again.
constexpr std::chrono::milliseconds kHelpPause{400};

}  // namespace

void SetUpEditorDialog(QDialog& dialog, const char* objectName, std::string_view caption) {
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setWindowTitle(Q(caption));
    QFont font(QStringLiteral("Verdana"));
    // A pixel size, not a point size, keeps the text the same pixel height everywhere, which suits
    // windows laid out at fixed pixel sizes.
    font.setPixelSize(kFontPixels);
    dialog.setFont(font);
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    // A window not yet on any screen stays where it is.
    if (!screen) return;
    // frameGeometry includes the title bar, so the whole window is centred, and move takes the
    // frame's top-left corner.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void MakeBold(QPushButton& button) {
    QFont font = button.font();
    font.setBold(true);
    button.setFont(font);
}

void OpenHelpPage(QPushButton& button, std::string_view topic) {
    button.setEnabled(false);
    // When no help file is found, nothing opens, but the button is still disabled and enabled
    // again after the pause.
    const std::string page = FindProgramFile(HelpPageName(topic), ProgramPaths());
    if (!page.empty()) Desktop().OpenUrl(QUrl::fromLocalFile(Q(page)));
    // The timer uses the button as its context and the guard checks it again, so a dialog closed
    // during the 400 ms pause gets no call on a deleted button.
    QPointer<QPushButton> guard(&button);
    QTimer::singleShot(kHelpPause, &button, [guard] {
        if (guard) guard->setEnabled(true);
    });
}

TShowDialogButtons MakeShowDialogButtons(QDialog& dialog, std::string_view topic) {
    TShowDialogButtons b;
    b.Help = new QPushButton(Q(kHelpText), &dialog);
    b.Help->setObjectName(QStringLiteral("HelpBtn"));
    // Without auto-default, Enter triggers the default Close button and not Help.
    b.Help->setAutoDefault(false);
    b.Close = new QPushButton(Q(kCloseText), &dialog);
    b.Close->setObjectName(QStringLiteral("CloseBtn"));
    MakeBold(*b.Close);
    b.Close->setDefault(true);
    QPushButton* help = b.Help;
    QObject::connect(help, &QPushButton::clicked, &dialog,
                     [help, topic = std::string(topic)] { OpenHelpPage(*help, topic); });
    QObject::connect(b.Close, &QPushButton::clicked, &dialog, &QDialog::accept);
    b.Row = new QHBoxLayout;
    b.Row->addWidget(b.Help);
    b.Row->addStretch();
    b.Row->addWidget(b.Close);
    return b;
}

bool MayCloseChanged(const std::function<bool()>& save) {
    const TMsgResult answer = ShowMessageDialog(kSaveChangesQuestion, TMsgKind::Confirmation,
                                                kBtnYes | kBtnNo | kBtnCancel);
    // No closes without saving; Yes closes only if save() returns true; Cancel or any other
    // answer, such as the message window being closed, keeps the window open.
    if (answer == TMsgResult::No) return true;
    if (answer == TMsgResult::Yes) return save();
    return false;
}

int ChooseFolderIntoGrid(TEditGrid& grid, int column, TFolderChooser& chooser) {
    // A cell holding only blanks counts as empty: with rows 0 and 1 filled and row 2 holding "  ",
    // row 2 is chosen and overwritten.
    int row = 0;
    while (row < grid.rowCount() && !TrimBlanks(grid.Cell(row, column)).empty())
        ++row;
    // A full grid returns -1 before the chooser opens.
    if (row == grid.rowCount()) return -1;
    const std::string root = WideToUtf8(GlobalSettings().Root);
    const std::string chosen = chooser.Choose("", root, root, false);
    // An empty choice puts nothing into the grid.
    if (chosen.empty()) return -1;
    // nullopt for a folder that is not below the root, which is reported instead of stored.
    const std::optional<std::string> cell = FolderCellOf(root, chosen);
    if (!cell) {
        ErrorBox(kFolderOutsideRoot);
        return -1;
    }
    grid.SetCell(row, column, *cell);
    return row;
}

std::string IniPathShown() {
    const std::string& path = GlobalSettings().IniPath;
    // With no IniPath set, the message names the default path from ProgramPaths.
    return path.empty() ? ProgramPaths().DefaultIniPath : path;
}

}  // namespace palvex
