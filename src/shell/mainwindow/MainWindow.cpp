/*
 * Builds the main window and drives the server's visible state. The constructor creates the menu
 * bar, the central area (top panel above a splitter with the log list and the header/help pages),
 * the status bar and wait panel, then connects the panels and the tray. The first show queues
 * FirstActivation, which runs ApplySettingsAndStart once. That retries the start on the user's
 * word and ends in ShowServerStarted or ShowServerStopped, both reporting through SetStateTexts to
 * the title, tray tip, status bar and log. ShowWait and HideWait overlay a green notice and
 * disable the panels around blocking work.
 */
#include "shell/mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/Flags.h"
#include "config/PathOps.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/desktop/HelpBrowser.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/logscreen/LogModel.h"
#include "shell/mainwindow/HeaderPanel.h"
#include "shell/mainwindow/HookLockTasks.h"
#include "shell/mainwindow/MainMenus.h"
#include "shell/mainwindow/TopPanel.h"

namespace palvex {

namespace {

// Client area of the window at start and its font.
constexpr int kClientWidth = 688;
constexpr int kClientHeight = 434;
constexpr int kFontPixels = 13;
// Header/help panel: start width, splitter handle, smallest width.
constexpr int kPageControlWidth = 250;
constexpr int kSplitterWidth = 8;
constexpr int kSplitterMinSize = 60;

// "Port 8080" becomes "Port 8080, HTTPS an Port 8443" while HTTPS runs.
QString WithHttps(const std::string& text, uint16_t httpsPort) {
    // A port of 0 means no HTTPS listener, and the text is returned unchanged.
    return Q(httpsPort == 0 ? text : text + ", " + HttpsStartedText(httpsPort));
}

}  // namespace

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    QFont windowFont(QStringLiteral("Verdana"));
    windowFont.setPixelSize(kFontPixels);
    setFont(windowFont);
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    BuildMenuBar(*menuBar(), MenuTable(),
                 [this](std::string_view topic) { help_->ShowTopic(topic); });
    // Order matters: CreateCentralArea makes top_, mid_ and pages_, which later steps use, and the
    // tray must exist before SetStateTexts sets its tip.
    CreateCentralArea();
    CreateStatusAndWait();
    ConnectTopPanel();
    tray_ = std::make_unique<TTrayIcon>(*this);
    ConnectHeaderPanel();
    SetStateTexts(Q(kTitleOffline), Q(kTrayTipOffline), "", false);
    // The menu bar's height is added so the area below it starts at 688 by 434.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    SetDialogOwner(this);
    // The window never waits for a request handler to let go of HookLock.
    SetLockedRunner(&RunWithHookLock);
    // A new window is a new run: the Limit setting counts until the menu is used.
    ChooseSpeedLimit(std::nullopt);
    connect(&relay_, &TServerRelay::ChatMessage, this, &TMainWindow::ShowChatNotice);
}

TMainWindow::~TMainWindow() {
    // The stop thread captures this, so it is joined before any member goes away.
    WaitForServerStop();
    // The locked runner installed in the constructor is cleared before the window's parts are
    // destroyed.
    SetLockedRunner(nullptr);
    // The log screen goes before the store it shows.
    delete logScreen_;
}

void TMainWindow::CreateCentralArea() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    top_ = new TTopPanel(central);
    layout->addWidget(top_);
    mid_ = new QSplitter(Qt::Horizontal, central);
    mid_->setObjectName(QStringLiteral("MidPanel"));
    mid_->setHandleWidth(kSplitterWidth);
    mid_->setChildrenCollapsible(false);
    // The log screen is made before pages_, and pages_ before help_: SetHeadMemo needs the header
    // panel's memo and the help browser needs its iePanel.
    CreateLogScreen();
    pages_ = new THeaderPanel(mid_);
    logScreen_->SetHeadMemo(*pages_->HeadMemo);
    help_ = std::make_unique<THelpBrowser>(*pages_->iePanel);
    pages_->setMinimumWidth(kSplitterMinSize);
    pages_->setContextMenuPolicy(Qt::CustomContextMenu);
    mid_->addWidget(&logScreen_->LogBox());
    mid_->addWidget(pages_);
    mid_->setStretchFactor(0, 1);
    mid_->setStretchFactor(1, 0);
    mid_->handle(1)->setObjectName(QStringLiteral("Splitter1"));
    // With the start width 688, the log list gets 688 - 250 - 8 = 430 pixels and the pages 250.
    mid_->setSizes({kClientWidth - kPageControlWidth - kSplitterWidth, kPageControlWidth});
    layout->addWidget(mid_, 1);
    setCentralWidget(central);
    QMenu* popup = BuildPopupMenu(*this, "PageControlPopup", PageControlPopupTable());
    connect(pages_, &QTabWidget::currentChanged, this, [this] { PageShown(); });
    connect(pages_, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(pages_->mapToGlobal(at)); });
    address_ = new TAddressDiscovery(
        *top_->IPEd, [this](bool on) { on ? ShowWait(Q(kOnlineCheckWait)) : HideWait(); },
        [this](std::string_view topic) { help_->ShowTopic(topic); });
}

void TMainWindow::CreateLogScreen() {
    auto* list = new QListView(mid_);
    list->setObjectName(QStringLiteral("LogBox"));
    list->setAccessibleName(QStringLiteral("Log"));
    logScreen_ = new TLogScreen(*list, logStore_);
    connect(&relay_, &TServerRelay::LogChanged, &logScreen_->Model(), &TLogModel::StoreChanged);
    logScreen_->SetHelpTopicHandler([this](std::string_view topic) { help_->ShowTopic(topic); });
}

void TMainWindow::LogMessage(std::string_view text, TLogKind kind) {
    logScreen_->LogMessage(text, kind);
}

// The help tab opens its contents when first shown; the head tab shows the
// line selected meanwhile.
void TMainWindow::PageShown() {
    if (pages_->currentWidget() == pages_->HelpTabSheet) help_->ShowIndexOnce();
    if (pages_->currentWidget() == pages_->HeaderTabSheet) logScreen_->ShowSelectedHeaders();
}

void TMainWindow::CreateStatusAndWait() {
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusLabel_ = new QLabel(statusBar());
    statusLabel_->setObjectName(QStringLiteral("StatusText"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(statusLabel_, 1);
    // The wait panel is a child of the window, not of the status bar, so ShowWait can place it
    // over the central area; it stays hidden until then.
    waitPanel_ = new QLabel(this);
    waitPanel_->setObjectName(QStringLiteral("WaitPanel"));
    waitPanel_->setTextFormat(Qt::PlainText);
    waitPanel_->setAlignment(Qt::AlignCenter);
    waitPanel_->setAutoFillBackground(true);
    QPalette green = waitPanel_->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    green.setColor(QPalette::WindowText, Qt::white);
    waitPanel_->setPalette(green);
    QFont bold = font();
    bold.setBold(true);
    waitPanel_->setFont(bold);
    waitPanel_->hide();
}

QString TMainWindow::StatusText() const {
    return statusLabel_->text();
}

void TMainWindow::SetStateTexts(const QString& title, const QString& tip, const std::string& status,
                                bool started) {
    setWindowTitle(title);
    trayTip_ = tip;
    tray_->SetTip(U8(tip));
    statusLabel_->setText(Q(status));
    // Only a non-empty status goes to the log: green for a started server, red otherwise.
    if (!status.empty()) LogMessage(status, started ? TLogKind::Green : TLogKind::Red);
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once the first activation has run, later shows queue nothing; shows before it runs may queue
    // several calls, which FirstActivation's own check turns into one.
    if (firstActivationDone_) return;
    QMetaObject::invokeMethod(this, &TMainWindow::FirstActivation, Qt::QueuedConnection);
}

void TMainWindow::FirstActivation() {
    // Also skipped when a server is already active, so an earlier start is never repeated.
    if (firstActivationDone_ || GlobalServer().Active) return;
    firstActivationDone_ = true;
    const TServerSettings& s = GlobalSettings();
    const bool maximize = HasFlag("maximize", s.GUI);
    const bool minimize = HasFlag("minimize", s.GUI);
    ApplyWindowWords();
    QCoreApplication::processEvents();
    SetHints();
    confirmOnClose_ = true;
    chooser_.Preset(WideToUtf8(s.Root));
    fileInfoFolder_ = Q(WideToUtf8(s.Root));
    // Port retries are allowed only when no port was given explicitly.
    ApplySettingsAndStart(!s.PortGiven);
    // Minimising is asked only for a server that did start, so a stopped server's window stays
    // visible.
    ScheduleStartupWindowState(maximize, minimize && GlobalServer().Active);
}

void TMainWindow::ScheduleStartupWindowState(bool maximize, bool minimize) {
    if (maximize) QMetaObject::invokeMethod(this, &QWidget::showMaximized, Qt::QueuedConnection);
    if (minimize) QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void TMainWindow::ApplySettingsAndStart(bool retryPorts) {
    const TServerSettings& s = GlobalSettings();
    top_->RootEd->setText(Q(WideToUtf8(s.Root)));
    top_->ListingCheckBox->setChecked(s.Listing);
    if (s.IP != 0) address_->ShowAddressAsUrl(s.IP);
    iniOpenPath_ = Q(s.IniPath);
    // A missing root is only logged in red; the start is tried all the same.
    if (!FolderExists(s.Root)) LogMessage(kRootMissingText, TLogKind::Red);
    QCoreApplication::processEvents();
    // Each failed start asks Retry/Cancel; any answer other than Retry shows the stopped state and
    // returns.
    while (!StartConfiguredServer(retryPorts)) {
        if (ShowMessageDialog(StartFailedText(GlobalServer().Port), TMsgKind::Error,
                              kBtnRetry | kBtnCancel,
                              TMsgPlacement::Default) != TMsgResult::Retry) {
            ShowServerStopped();
            return;
        }
    }
    ShowServerStarted();
}

void TMainWindow::ShowServerStarted() {
    const QString port = QString::number(GlobalServer().Port);
    const QString p = QStringLiteral("Port ") + port;
    top_->PortEd->setText(port);
    // The server may have moved to another port than the configured one.
    address_->ShowAddressAsUrl(GlobalSettings().IP);
    address_->FollowHttps();
    const uint16_t httpsPort = RunningHttpsPort();
    // The title becomes "Port 8080" followed by kTitleStartedSuffix; the tip is "Port 8080"
    // extended by WithHttps, and the status logged here is the plain started text.
    SetStateTexts(p + Q(kTitleStartedSuffix), WithHttps(U8(p), httpsPort),
                  ServerStartedText(GlobalServer().Port), true);
    // The status bar names both ports; the log screen gets the HTTPS lines below.
    statusLabel_->setText(WithHttps(ServerStartedText(GlobalServer().Port), httpsPort));
    // A certificate made during start is logged before the HTTPS lines; failed HTTPS lines are
    // red.
    if (auto made = TakeMadeCertificateLine()) LogMessage(*made, TLogKind::Green);
    for (const THttpsLine& line : HttpsStartLines())
        LogMessage(line.Text, line.Good ? TLogKind::Green : TLogKind::Red);
}

void TMainWindow::ShowServerStopped() {
    top_->PortEd->clear();
    address_->FollowHttps();
    SetStateTexts(Q(kTitleStopped), Q(kTrayTipOffline), std::string(kServerStoppedText), false);
}

void TMainWindow::ShowChatNotice(const QString& text) {
    top_->ChatEd->setText(text);
    // The yellow base stays until FieldEntered resets the palette when the user enters the field.
    QPalette yellow = top_->ChatEd->palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    top_->ChatEd->setPalette(yellow);
}

void TMainWindow::ShowWait(const QString& text) {
    top_->setEnabled(false);
    mid_->setEnabled(false);
    const int textWidth = fontMetrics().horizontalAdvance(text);
    // The panel is a quarter wider than the text, plus 40 pixels: text 200 wide gives 50*5+40 =
    // 290, and in a 688-wide client it starts at (688-290)/2 = 199.
    const int width = (textWidth / 4) * 5 + 40;
    const int height = waitPanel_->sizeHint().height() + 16;
    const QRect client = centralWidget()->geometry();
    waitPanel_->setText(text);
    waitPanel_->setGeometry(client.left() + (client.width() - width) / 2,
                            client.top() + (client.height() - height) / 2, width, height);
    waitPanel_->show();
    waitPanel_->raise();
    // Events are processed so the panel paints before the caller's blocking work starts.
    QCoreApplication::processEvents();
}

void TMainWindow::HideWait() {
    waitPanel_->hide();
    top_->setEnabled(true);
    mid_->setEnabled(true);
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The pages may never be wider than the window minus 70, with 70 as the floor: at width 688
    // the limit is 618, at width 100 it is 70; any excess goes to the log list.
    const int limit = std::max(kSplitterMinSize + 10, width() - 70);
    QList<int> sizes = mid_->sizes();
    if (sizes.size() == 2 && sizes[1] > limit) {
        sizes[0] += sizes[1] - limit;
        sizes[1] = limit;
        mid_->setSizes(sizes);
    }
    if (helpWidthPending_ && isMaximized()) GiveHelpItsWidth();
}

void TMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) tray_->WindowMinimised();
}

}  // namespace palvex
