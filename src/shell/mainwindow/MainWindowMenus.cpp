// The main window's menus: one row per item with its name, caption and
// handler. A new item is one more row.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "app/ServerWiring.h"
#include "shell/desktop/DesktopLinks.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/CertificateDialog.h"
#include "shell/dialogs/QrCodeDialog.h"
#include "shell/editors/BlockForm.h"
#include "shell/editors/UploadsForm.h"
#include "shell/mainwindow/HeaderPanel.h"
#include "shell/mainwindow/MainMenus.h"
#include "shell/mainwindow/MainWindow.h"
#include "shell/mainwindow/TopPanel.h"

namespace palvex {

// Builds the menu bar as data: each menu gives an object name, a caption, a third string (empty
// for Chat) and its item rows. An item row gives object name, caption and handler, and optionally
// an initial check state, the items_ slot through which the view code later checks or reads that
// entry, and a shortcut. Handlers without a parameter act on a click; handlers taking bool receive
// the new checked state. Handlers capture this, so the table is only valid while the window lives.
std::vector<TMenu> TMainWindow::MenuTable() {
    // Short alias so the checkable rows can hand out the addresses of items_ fields, such as
    // &k.Limit[1].
    TMenuItems& k = items_;
    // The Limit rows pass 0, 1 and 2 to LimitItemClick, the numbers CheckLimitItem compares with
    // the indices of items_.Limit, so a row's index and its limit value must stay equal; only
    // Limit0 starts checked. Handlers that read widgets, such as the root field's text or the chat
    // button, read them at click time, not when the table is built. Help alone carries a shortcut,
    // F1.
    return {
        {"FileMenu1",
         "Datei",
         "menu-file",
         {
             {"Konfigurationladen1", "Konfiguration laden + starten  ...",
              [this] { LoadConfigurationClick(); }},
             {"Konfigurationspeichern1", "Konfiguration speichern",
              [this] { SaveConfiguration(); }},
             {"iniDateibearbeiten1", ".ini-Datei bearbeiten ...", [this] { EditIniFileClick(); }},
             {"CreateFileInfo1", ".FileInfo bearbeiten ...", [this] { CreateFileInfoClick(); }},
             {"IconOnDesktop", "Icon auf dem Desktop erstellen", [] { CreateDesktopShortcut(); }},
             {"ToAutostart", "Zum Autostart hinzufügen", [] { CreateAutostartShortcut(); }},
             {"Programmbeenden1", "Programm beenden", [this] { CloseWithoutQuestions(); }},
         }},
        {"DirsMenu1",
         "Ordner",
         "menu-folders",
         {
             {"RootOrdnerwhlen1", "Root-Verzeichnis wählen ...", [this] { SelRootBtnClick(); }},
             {"RootmitdemDateimanageraufrufen1", "Root mit dem Dateimanager anzeigen ...",
              [this] { OpenRootInFileManager(top_->RootEd->text()); }},
             {"RootmitdemBrowseraufrufen1", "Root mit dem Browser abfrufen ...",
              [] { OpenRootInBrowser(); }},
             {"AuthOptions1", "geschützte Verzeichnisse und Passworte ...",
              [this] { AuthOptionsClick(); }},
             {"UploadOptions1", "Upload-Ordner ...", [this] { ShowUploadsEditor(this, chooser_); }},
             {"ZipDownload1", "Ordner als ZIP anbieten", [](bool on) { SetZipDownload(on); },
              TCheck::Off, &k.ZipDownload},
         }},
        {"LimitMenu1",
         "Limit",
         "menu-limit",
         {
             {"Limit0", "volles Rohr  (kein Begrenzung)", [this] { LimitItemClick(0); }, TCheck::On,
              &k.Limit[0]},
             {"Limit1kb", "generell max. 1 kb / Sek.", [this] { LimitItemClick(1); }, TCheck::Off,
              &k.Limit[1]},
             {"Limit4kb", "generell max. 4 kb / Sek.", [this] { LimitItemClick(2); }, TCheck::Off,
              &k.Limit[2]},
             {"IPFilter1", "IP Filter ...", [this] { ShowFilterEditor(this); }},
         }},
        {"LogMenu1",
         "Log",
         "menu-log",
         {
             {"TidyLogScreen1", "Log-Screen aufräumen", [this] { logScreen_->TidyLog(); }},
             {"logMiniImages1", "kleine Grafiken loggen", [this](bool on) { SmallImagesClick(on); },
              TCheck::On, &k.SmallImages},
         }},
        {"ViewMenu1",
         "Ansicht",
         "menu-view",
         {
             {"HeaderView1", "Bereich für Header + Hilfe anzeigen",
              [this](bool on) { SetHeaderPanel(on, true); }, TCheck::On, &k.HeaderView},
             {"Decoration1", "Dekoration", [this](bool on) { SetDecoration(on, true); },
              TCheck::Off, &k.Decoration},
             {"StartupMaximize1", "nach dem Start maximieren",
              [this](bool on) { StartupMaximizeClick(on); }, TCheck::Off, &k.StartupMaximize},
             {"StartupMinimize1", "nach dem Start minimieren (Tray-Icon)",
              [this](bool on) { StartupMinimizeClick(on); }, TCheck::Off, &k.StartupMinimize},
         }},
        {"Chat1",
         "Chat",
         "",
         {
             {"Chataufrufen1", "Chat aufrufen ...",
              [this] { OpenChatInBrowser(top_->callChatBtn); }},
             {"DeleteChatMessages1", "Chat-Nachrichten löschen",
              [this] { DeleteChatMessagesClick(); }},
         }},
        {"IpMenu1",
         "IP-Adresse",
         "menu-ip",
         {
             {"InternetIPermitteln1", "Internet-IP ermitteln",
              [this] { address_->FindPublicIp(); }},
             {"lokaleIPsuchen1", "lokale IP suchen (nur für LAN)",
              [this] { address_->FindLanIp(); }},
             {"QrCode1", "Adresse als QR-Code ...", [this] { ShowQrCodeDialog(*address_, this); }},
         }},
        {"InfoMenu1",
         "Info",
         "menu-info",
         {
             {"Help1", "Hilfe", [this] { HelpClick(); }, TCheck::None, nullptr,
              QKeySequence(Qt::Key_F1)},
             {"FreewareHinweis1", "Freeware-Hinweis", [this] { FreewareHinweisClick(); }},
             {"Certificate1", "Zertifikat (HTTPS) ...",
              [this] { ShowCertificateDialog(*address_, this); }},
             {"WebserverHomepage1", "Homepage", [this] { OpenHomepage(top_->MorviNewsLabel); }},
             {"ProxyList1", "Link: Proxy-Liste", [] { ShowProxyList(); }},
         }},
    };
}

// The popup of the header/help panel.
std::vector<TMenuItem> TMainWindow::PageControlPopupTable() {
    // Both entries reuse the window's own paths: hiding is remembered as the HeaderViewOff word,
    // and maximising clicks HelpMaxBtn so it runs the same slot as the panel's button, connected
    // in ConnectHeaderPanel.
    return {
        {"HeaderViewOff1", "Panel ausblenden", [this] { SetHeaderPanel(false, true); }},
        {"PanelMaximize1", "Panel maximieren", [this] { pages_->HelpMaxBtn->click(); }},
    };
}

}  // namespace palvex
