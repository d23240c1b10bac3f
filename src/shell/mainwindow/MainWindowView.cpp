// The main window's limit, log and view menus: window words, the
// header/help panel, decoration and the global speed limit.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSplitter>

#include "app/ServerWiring.h"
#include "config/Flags.h"
#include "config/LimitSetting.h"
#include "config/Settings.h"
#include "shell/desktop/HelpBrowser.h"
#include "shell/logscreen/LogScreen.h"
#include "shell/mainwindow/HeaderPanel.h"
#include "shell/mainwindow/MainWindow.h"
#include "shell/mainwindow/TopPanel.h"

namespace palvex {

namespace {

// Words kept in GlobalSettings().GUI through HasFlag, AddFlag and RemoveFlag. The last three are
// negative: their absence means header panel shown, decoration on and small images logged.
constexpr std::string_view kWordMaximize = "maximize";
constexpr std::string_view kWordMinimize = "minimize";
constexpr std::string_view kWordHeaderViewOff = "HeaderViewOff";
constexpr std::string_view kWordNoDeco = "noDeco";
constexpr std::string_view kWordNoSmallImages = "DoNotLogSmallImages";
// A maximised help panel leaves the splitter's minimum and a margin to the
// log, and is never wider than this.
constexpr int kHelpPanelMargin = 60 + 10;
// Caps the help pane in GiveHelpItsWidth.
constexpr int kHelpPanelMaxWidth = 700;

}  // namespace

void TMainWindow::ConnectHeaderPanel() {
    connect(pages_->HelpMaxBtn, &QPushButton::clicked, this, [this] { HelpMaxBtnClick(); });
    connect(pages_->HelpInhaltBtn, &QPushButton::clicked, this,
            [this] { help_->ShowTopic("index"); });
}

// Sets the menu checks from the saved words at start-up. Panel and decoration are applied with
// remember false, so reading the words never rewrites them, and only the non-default case is
// applied: the table already starts HeaderView checked and Decoration unchecked.
void TMainWindow::ApplyWindowWords() {
    const std::string& words = GlobalSettings().GUI;
    items_.StartupMaximize->setChecked(HasFlag(kWordMaximize, words));
    items_.StartupMinimize->setChecked(HasFlag(kWordMinimize, words));
    // The server takes the limit itself when it starts.
    const uint8_t limit = SpeedLimitOfSetting(GlobalSettings().Limit);
    // Limit 0 needs nothing, since Limit0 starts checked in the menu table.
    if (limit != 0) CheckLimitItem(limit);
    const bool smallImages = !HasFlag(kWordNoSmallImages, words);
    items_.SmallImages->setChecked(smallImages);
    items_.ZipDownload->setChecked(GlobalSettings().ZipDownload);
    // The log store is told directly, not through the SmallImages handler.
    logScreen_->Store().SetLogSmallImages(smallImages);
    if (HasFlag(kWordHeaderViewOff, words)) SetHeaderPanel(false, false);
    if (!HasFlag(kWordNoDeco, words)) SetDecoration(true, false);
}

void TMainWindow::LimitItemClick(uint8_t limit) {
    ChooseSpeedLimit(limit);
    CheckLimitItem(limit);
}

// Works like a radio group: the item whose index equals limit is checked and the others are
// unchecked, e.g. limit 2 checks only Limit[2]; a value above 2 leaves none checked.
void TMainWindow::CheckLimitItem(uint8_t limit) {
    for (uint8_t i = 0; i < 3; ++i)
        items_.Limit[i]->setChecked(i == limit);
}

// Writes a window word after its menu item was toggled.
void TMainWindow::SetWord(std::string_view word, bool present) {
    std::string& words = GlobalSettings().GUI;
    if (present)
        AddFlag(words, word);
    else
        RemoveFlag(words, word);
}

void TMainWindow::SmallImagesClick(bool on) {
    SetWord(kWordNoSmallImages, !on);
    logScreen_->Store().SetLogSmallImages(on);
}

void TMainWindow::StartupMaximizeClick(bool on) {
    SetWord(kWordMaximize, on);
}

void TMainWindow::StartupMinimizeClick(bool on) {
    SetWord(kWordMinimize, on);
}

// Hiding also resets the pages and frees the help content. With remember false the change stays
// out of the GUI words; start-up and the temporary openings from Help and the freeware notice use
// that.
void TMainWindow::SetHeaderPanel(bool visible, bool remember) {
    items_.HeaderView->setChecked(visible);
    std::string& words = GlobalSettings().GUI;
    if (visible) {
        pages_->show();
        QCoreApplication::processEvents();
        if (remember) RemoveFlag(words, kWordHeaderViewOff);
        return;
    }
    pages_->hide();
    pages_->Reset();
    help_->Free();
    if (remember) AddFlag(words, kWordHeaderViewOff);
}

void TMainWindow::SetDecoration(bool on, bool remember) {
    items_.Decoration->setChecked(on);
    top_->SetDecorationOn(on);
    if (!remember) return;
    if (on)
        RemoveFlag(GlobalSettings().GUI, kWordNoDeco);
    else
        AddFlag(GlobalSettings().GUI, kWordNoDeco);
}

// A window not yet maximised cannot give the help its width now; helpWidthPending_ records that it
// is still owed, and GiveHelpItsWidth clears it.
void TMainWindow::HelpMaxBtnClick() {
    if (isMaximized()) {
        GiveHelpItsWidth();
        return;
    }
    helpWidthPending_ = true;
    showMaximized();
}

void TMainWindow::GiveHelpItsWidth() {
    helpWidthPending_ = false;
    // Example: a 1000-pixel splitter gives min(700, 930) = 700; panes of 300 and 690 become 290
    // and 700. If both panes together are under width, the first gets 0.
    const int width = std::min(kHelpPanelMaxWidth, mid_->width() - kHelpPanelMargin);
    const int total = mid_->sizes().value(0) + mid_->sizes().value(1);
    mid_->setSizes({std::max(0, total - width), width});
}

// Does nothing when the panel is already visible; otherwise opens it on its first page without
// touching the saved words.
void TMainWindow::ShowPageControlUnremembered() {
    if (!pages_->isHidden()) return;
    pages_->setCurrentIndex(0);
    SetHeaderPanel(true, false);
}

void TMainWindow::HelpClick() {
    ShowPageControlUnremembered();
    help_->ShowTopic("index");
    pages_->setCurrentWidget(pages_->HelpTabSheet);
    // The click runs HelpMaxBtnClick, so the help pane is widened now or once the window is
    // maximised.
    pages_->HelpMaxBtn->click();
}

void TMainWindow::FreewareHinweisClick() {
    ShowPageControlUnremembered();
    pages_->setCurrentWidget(pages_->LawTabSheet);
}

}  // namespace palvex
