#pragma once
// The program's one window: it starts and stops the server, shows its state
// and carries every menu. Server behaviour stays in the core and the wiring;
// the window only observes and sets through named functions.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/FrontEndTexts.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/logscreen/LogScreen.h"
#include "shell/mainwindow/MainMenus.h"
#include "shell/mainwindow/ServerRelay.h"

class QAction;
class QLabel;
class QSplitter;
class QTimer;

namespace palvex {

class TAddressDiscovery;
class TListingForm;
class THeaderPanel;
class THelpBrowser;
class TTopPanel;
class TTrayIcon;

inline constexpr std::string_view kTitleOffline = "OFFLINE Palvex";
inline constexpr std::string_view kTitleStopped = "Palvex";
// "Port " + N + kTitleStartedSuffix
inline constexpr std::string_view kTitleStartedSuffix = " (Morvi Webserver)";
inline constexpr std::string_view kTrayTipOffline = "Webserver OFFLINE";

class TMainWindow : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainWindow)

  public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // Runs once, after the window is first shown (queued from showEvent, as
    // offscreen and Wayland may never activate it): applies the window
    // words and starts the server.
    void FirstActivation();
    bool FirstActivationDone() const { return firstActivationDone_; }
    // Shows the settings and starts the server; on failure asks Retry/Cancel.
    void ApplySettingsAndStart(bool retryPorts);
    void ShowServerStarted();
    void ShowServerStopped();
    // Loads a configuration file and restarts the server on it.
    void LoadConfigurationAndRestart(const std::string& path);
    void ShowWait(const QString& text);
    void HideWait();
    void SetHeaderPanel(bool visible, bool remember);
    void SetDecoration(bool on, bool remember);
    // The chat notice field: text shown, yellow until the field is entered.
    void ShowChatNotice(const QString& text);

    // What the program shows as its title, the status bar text, the tray tip.
    QString StatusText() const;
    QString TrayTip() const { return trayTip_; }
    bool ConfirmOnClose() const { return confirmOnClose_; }
    // What the server side tells this window.
    TServerRelay& Relay() { return relay_; }
    // A message line (time and text) in the log screen.
    void LogMessage(std::string_view text, TLogKind kind);
    // The window's parts that tests drive directly.
    THelpBrowser& Help() { return *help_; }
    TAddressDiscovery& Address() { return *address_; }
    TLogScreen& LogScreen() { return *logScreen_; }
    // "Programm beenden": closes without questions, unsaved changes dropped.
    void CloseWithoutQuestions();
    // Waits until a stop begun by a reload has ended.
    void WaitForServerStop();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The log screen's lines; outlives the relay that feeds it.
    TLogStore logStore_;
    // Before every part it tells: no hook outlives the window.
    TServerRelay relay_{logStore_};

    // Construction.
    void CreateCentralArea();
    void CreateLogScreen();
    void CreateStatusAndWait();
    void ConnectTopPanel();
    std::vector<TMenu> MenuTable();
    std::vector<TMenuItem> PageControlPopupTable();
    void ConnectHeaderPanel();
    void PageShown();

    // Start-up and state.
    void ApplyWindowWords();
    void SetHints();
    void SetStateTexts(const QString& title, const QString& tip, const std::string& status,
                       bool started);
    void ScheduleStartupWindowState(bool maximize, bool minimize);

    // Port field.
    void PortEdChange();
    void PortEdExit();
    void ShowRunningPortAgain();
    void startPortBtnClick();
    void StartSecondInstance(int32_t port);

    // Root, listing, chat.
    void SelRootBtnClick();
    void ChangeRoot(const std::string& folder);
    void ListingCheckBoxClick(bool checked);
    void DeleteChatMessagesClick();
    void FieldEntered(QObject* field);
    void FieldLeft(QObject* field);

    // Configuration menu.
    void LoadConfigurationClick();
    bool SaveConfiguration();
    void EditIniFileClick();
    void CreateFileInfoClick();
    void AuthOptionsClick();
    void StopServerAside(std::function<void()> then);
    void ReloadStopped();

    // Limit, log and view menus.
    void LimitItemClick(uint8_t limit);
    void CheckLimitItem(uint8_t limit);
    void SetWord(std::string_view word, bool present);
    void SmallImagesClick(bool on);
    void StartupMaximizeClick(bool on);
    void StartupMinimizeClick(bool on);
    void HeaderViewClick(bool checked);
    void HelpMaxBtnClick();
    void GiveHelpItsWidth();
    void HelpClick();
    void FreewareHinweisClick();
    void ShowPageControlUnremembered();

    // Closing.
    bool MayClose();

    // The menu items the window changes after building them.
    struct TMenuItems {
        QAction* Limit[3] = {};
        QAction* SmallImages = nullptr;
        QAction* ZipDownload = nullptr;
        QAction* HeaderView = nullptr;
        QAction* Decoration = nullptr;
        QAction* StartupMaximize = nullptr;
        QAction* StartupMinimize = nullptr;
    };
    TMenuItems items_;
    TTopPanel* top_ = nullptr;
    QSplitter* mid_ = nullptr;
    TLogScreen* logScreen_ = nullptr;
    THeaderPanel* pages_ = nullptr;
    std::unique_ptr<THelpBrowser> help_;
    std::unique_ptr<TTrayIcon> tray_;
    TFolderChooser chooser_{this};
    // Made on first use and kept, like the chooser.
    TListingForm* listingForm_ = nullptr;
    TAddressDiscovery* address_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* waitPanel_ = nullptr;

    bool firstActivationDone_ = false;
    bool confirmOnClose_ = false;
    // The help's width waits for the maximised size, which a window manager
    // delivers later.
    bool helpWidthPending_ = false;
    QString trayTip_;
    // Preset file of the configuration open dialog and folder of the
    // .FileInfo save dialog.
    QString iniOpenPath_;
    QString fileInfoFolder_;
    // Stops the server for a reload.
    std::thread stopper_;
};

}  // namespace palvex
