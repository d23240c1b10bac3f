// The main window's top panel: port field and second instance, root,
// listing, address and chat fields.

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/CommandLine.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/desktop/DesktopLinks.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/desktop/HelpBrowser.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/CamForm.h"
#include "shell/editors/ListingForm.h"
#include "shell/logic/PortField.h"
#include "shell/logic/SecondInstance.h"
#include "shell/logscreen/LogScreen.h"
#include "shell/mainwindow/HookLockTasks.h"
#include "shell/mainwindow/MainWindow.h"
#include "shell/mainwindow/TopPanel.h"
#include "webapps/Chat.h"

namespace palvex {

namespace {

constexpr std::string_view kPortHint = "interner Port auf diesem PC";
constexpr std::string_view kRootHint = "Basis-Verzeichnis für öffentliche Dateien";
// "Root " + folder
constexpr std::string_view kRootChangedPrefix = "Root ";

// Mouse, Tab, Backtab and shortcut focus count as the user's own move; popup, window activation
// and program-set focus reasons do not.
bool UserMovedFocus(Qt::FocusReason reason) {
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
           reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// A snapshot of whether the server runs and on which port, for the port field's checks.
TRunningPort RunningPort() {
    const THttpServer& server = GlobalServer();
    return {server.Active.load(), server.Port};
}

}  // namespace

void TMainWindow::ConnectTopPanel() {
    TTopPanel& t = *top_;
    // Every text change re-checks whether the start button may be enabled; Enter in the port field
    // acts like the button.
    connect(t.PortEd, &QLineEdit::textChanged, this, &TMainWindow::PortEdChange);
    connect(t.PortEd, &QLineEdit::returnPressed, this, &TMainWindow::startPortBtnClick);
    connect(t.startPortBtn, &QPushButton::clicked, this, &TMainWindow::startPortBtnClick);
    connect(t.SelRootBtn, &QPushButton::clicked, this, &TMainWindow::SelRootBtnClick);
    // A main window has no default button: Enter in a field fires its own.
    connect(t.RootEd, &QLineEdit::returnPressed, t.SelRootBtn, &QPushButton::click);
    connect(t.IPEd, &QLineEdit::returnPressed, t.FindIPBtn, &QPushButton::click);
    connect(t.ChatEd, &QLineEdit::returnPressed, t.callChatBtn, &QPushButton::click);
    connect(t.ListingCheckBox, &QCheckBox::clicked, this, &TMainWindow::ListingCheckBoxClick);
    connect(t.ListingEdBtn, &QPushButton::clicked, this, [this] {
        help_->ShowTopic("listing");
        // The listing form is made on the first click and kept as a child of the window.
        if (!listingForm_) listingForm_ = new TListingForm(this);
        EditListingProperties(*listingForm_);
    });
    connect(t.CamCheckBox, &QCheckBox::clicked, this, [&t] { CamCheckBoxClicked(*t.CamCheckBox); });
    connect(t.CamEdBtn, &QPushButton::clicked, this, [&t] { CamEdBtnClicked(*t.CamCheckBox); });
    connect(t.FindIPBtn, &QPushButton::clicked, this, [this] { address_->FindPublicIp(); });
    connect(t.callChatBtn, &QPushButton::clicked, this, [&t] { OpenChatInBrowser(t.callChatBtn); });
    connect(&t, &TTopPanel::HomepageClicked, this, [&t] { OpenHomepage(t.MorviNewsLabel); });
    // The filter routes these four fields' focus events to eventFilter.
    for (QLineEdit* field : {t.PortEd, t.RootEd, t.IPEd, t.ChatEd})
        field->installEventFilter(this);
}

void TMainWindow::SetHints() {
    TTopPanel& t = *top_;
    // Label, field and button of a row share one hint.
    for (QWidget* w : std::initializer_list<QWidget*>{t.PortLabel, t.PortEd, t.startPortBtn})
        w->setToolTip(Q(kPortHint));
    for (QWidget* w : std::initializer_list<QWidget*>{t.RootLabel, t.RootEd, t.SelRootBtn})
        w->setToolTip(Q(kRootHint));
}

// Only the user enters or leaves a field: focus that comes back from a menu
// or with the window, or that the program sets, does not count.
bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::FocusOut) &&
        UserMovedFocus(static_cast<QFocusEvent*>(event)->reason())) {
        if (type == QEvent::FocusIn)
            FieldEntered(watched);
        else
            FieldLeft(watched);
    }
    // The event is always passed on; the filter only watches.
    return QMainWindow::eventFilter(watched, event);
}

// The button a field's Enter stands for is shown as the default one.
void TMainWindow::FieldEntered(QObject* field) {
    TTopPanel& t = *top_;
    if (field == t.PortEd) {
        t.startPortBtn->setDefault(true);
        help_->ShowTopic("newport");
    } else if (field == t.RootEd) {
        t.SelRootBtn->setDefault(true);
        help_->ShowTopic("menu-folders");
    } else if (field == t.IPEd) {
        t.FindIPBtn->setDefault(true);
    } else if (field == t.ChatEd) {
        t.callChatBtn->setDefault(true);
        // Entering the chat field also clears the yellow notice palette set by ShowChatNotice.
        t.ChatEd->setPalette(QPalette());
        help_->ShowTopic("chat");
    }
}

void TMainWindow::FieldLeft(QObject* field) {
    TTopPanel& t = *top_;
    // Every default mark is cleared, whichever field was left.
    for (QPushButton* b : {t.startPortBtn, t.SelRootBtn, t.FindIPBtn, t.callChatBtn})
        b->setDefault(false);
    // Only the port field has a leave action: left empty, it shows the running port again.
    if (field == t.PortEd) PortEdExit();
}

void TMainWindow::PortEdChange() {
    // PortStartEnabled judges the typed text against the running state and port.
    top_->startPortBtn->setEnabled(PortStartEnabled(U8(top_->PortEd->text()), RunningPort()));
}

void TMainWindow::PortEdExit() {
    if (top_->PortEd->text().trimmed().isEmpty()) ShowRunningPortAgain();
}

void TMainWindow::ShowRunningPortAgain() {
    // With no server running, the field keeps whatever it holds.
    if (GlobalServer().Active) top_->PortEd->setText(QString::number(GlobalServer().Port));
}

void TMainWindow::startPortBtnClick() {
    const QString text = top_->PortEd->text().trimmed();
    // An empty field is no request: it just shows the running port again.
    if (text.isEmpty()) {
        ShowRunningPortAgain();
        return;
    }
    const int32_t port = ParsePortText(U8(text));
    const std::string message = PortMessage(port, RunningPort());
    // A non-empty message rejects the port: the error is shown, the running port restored and the
    // text selected for retyping.
    if (!message.empty()) {
        ErrorBox(message);
        ShowRunningPortAgain();
        top_->PortEd->selectAll();
        top_->PortEd->setFocus();
        return;
    }
    // With a server running, the port goes to StartSecondInstance and this instance keeps its own.
    if (GlobalServer().Active) {
        StartSecondInstance(port);
        return;
    }
    SetConfiguredPort(port);
    // false allows no port retries, so only the typed port is tried.
    ApplySettingsAndStart(false);
    // On failure the button and focus are left as they are.
    if (!GlobalServer().Active) return;
    top_->startPortBtn->setEnabled(false);
    top_->RootEd->setFocus();
}

// A running server never moves: another port gets its own program instance.
void TMainWindow::StartSecondInstance(int32_t port) {
    QStringList args;
    // The second instance's arguments come from this program's command line, the new port and the
    // configured IP.
    for (const std::string& arg : SecondInstanceArgs(CommandLineArgs(), port, GlobalSettings().IP))
        args << Q(arg);
    Desktop().StartDetached(QCoreApplication::applicationFilePath(), args);
    // The field then shows this instance's port again.
    ShowRunningPortAgain();
    top_->RootEd->setFocus();
}

void TMainWindow::SelRootBtnClick() {
    // The button is disabled while the chooser is open, so a second click cannot open another.
    top_->SelRootBtn->setEnabled(false);
    help_->ShowTopic("menu-folders");
    const std::string folder = chooser_.Choose("", U8(top_->RootEd->text()), "", true);
    // An empty result, or the folder already shown, changes nothing.
    if (!folder.empty() && Q(folder) != top_->RootEd->text()) ChangeRoot(folder);
    top_->SelRootBtn->setEnabled(true);
}

void TMainWindow::ChangeRoot(const std::string& folder) {
    top_->RootEd->setText(Q(folder));
    // Pending events are handled so the new text paints before SetRootFolder, which the locked
    // runner may defer until HookLock is free.
    QCoreApplication::processEvents();
    // The .FileInfo save dialog then opens in the new root.
    fileInfoFolder_ = Q(folder);
    SetRootFolder(Utf8ToWide(folder));
    LogMessage(std::string(kRootChangedPrefix) + folder, TLogKind::Green);
}

void TMainWindow::ListingCheckBoxClick(bool checked) {
    SetListingEnabled(checked);
    help_->ShowTopic("listing");
}

void TMainWindow::DeleteChatMessagesClick() {
    top_->ChatEd->clear();
    QCoreApplication::processEvents();
    // The field is cleared at once; the messages themselves are deleted inside HookLock, possibly
    // later from the event loop.
    RunWithHookLock([] { DeleteChatMessages(); });
}

}  // namespace palvex
