// Screen readers get every control's caption or label, also while the
// decoration hides the visible captions; and every window state is saved as
// a screenshot.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/FolderChooserForm.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

QString AccessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Accessible names of a menu's items, in order.
QStringList ItemNames(QMenu* menu) {
    // Walks the menu's accessible children by index. The face check in the loop condition makes a
    // menu with no interface yield an empty list, which then fails the list comparisons.
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; face && i < face->childCount(); ++i)
        names << face->child(i)->text(QAccessible::Name);
    return names;
}

}  // namespace

// All slots share one main window, opened in initTestCase and closed in cleanupTestCase. Qt Test
// runs the slots in declaration order, so the decoration left by one test is what the next one
// starts with; the first test ends with the decoration off.
class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // RecordDesktop is called before the window opens. The Port= line takes its number from
        // FreePort at run time instead of a fixed value.
        RecordDesktop();
        window_ = OpenMainWindow({"Port=" + std::to_string(FreePort())});
    }
    void cleanupTestCase() { CloseMainWindow(window_); }
    // Runs after each test function. It drops dialog handlers that OnNextDialog registered but no
    // dialog consumed, so they cannot answer a dialog in a later test.
    void cleanup() { ClearDialogHandlers(); }

    // Runs the same name checks twice, first with the decoration on and then off. The PortLabel
    // check proves the caption labels really are hidden while the decoration is on, and the names
    // must still match in that state.
    void ControlsAreNamedByTheirCaptionsWithAndWithoutDecoration() {
        // Each pair maps a widget's object name to its expected accessible name. The captions are
        // UTF-8 literals and are converted with fromUtf8 so that umlauts such as in "wählen"
        // compare correctly.
        const std::pair<const char*, const char*> expected[] = {
            {"PortEd", "Port"},
            {"startPortBtn", "neuen Port starten"},
            {"RootEd", "Root"},
            {"SelRootBtn", "Ordner wählen"},
            {"IPEd", "IP:Port als URL"},
            {"FindIPBtn", "IP ermitteln"},
            {"ChatEd", "Chat-Nachricht"},
            {"callChatBtn", "Chat aufrufen"},
            {"ListingCheckBox", "Directory-Listing"},
            {"ListingEdBtn", "Directory-Listing #"},
            {"CamCheckBox", "Webcam"},
            {"CamEdBtn", "Webcam #"},
            {"MorviNewsLabel", "Palvex im Web"},
            {"HelpMaxBtn", "Maximieren"},
            {"HelpInhaltBtn", "Inhalt"},
            {"HeadMemo", "HTTP-Header"},
        };
        for (bool decoration : {true, false}) {
            window_->SetDecoration(decoration, false);
            QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("PortLabel"))->isHidden(),
                     decoration);
            for (const auto& [name, caption] : expected)
                QCOMPARE(AccessibleName(window_->findChild<QWidget*>(QLatin1String(name))),
                         QString::fromUtf8(caption));
        }
    }

    void TabsAndMenusAreNamedByTheirCaptions() {
        auto* pages = window_->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        // The tab bar's accessible children can include more than the tabs, for example its scroll
        // buttons. Only PageTab children are collected, so the list holds exactly the three tab
        // captions in tab order.
        QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(pages->tabBar());
        QStringList tabNames;
        for (int i = 0; i < tabs->childCount(); ++i)
            if (tabs->child(i)->role() == QAccessible::PageTab)
                tabNames << tabs->child(i)->text(QAccessible::Name);
        QCOMPARE(tabNames, (QStringList{"HTTP-Header", "Hilfe", "Freeware"}));
        // Compares whole lists, so order, count and the exact spacing inside each caption (such as
        // the two spaces before "...") must all match.
        QCOMPARE(ItemNames(window_->findChild<QMenu*>(QStringLiteral("FileMenu1"))),
                 (QStringList{"Konfiguration laden + starten  ...", "Konfiguration speichern",
                              ".ini-Datei bearbeiten ...", ".FileInfo bearbeiten ...",
                              "Icon auf dem Desktop erstellen", "Zum Autostart hinzufügen",
                              "Programm beenden"}));
        QCOMPARE(ItemNames(window_->findChild<QMenu*>(QStringLiteral("LimitMenu1"))),
                 (QStringList{"volles Rohr  (kein Begrenzung)", "generell max. 1 kb / Sek.",
                              "generell max. 4 kb / Sek.", "IP Filter ..."}));
        QStringList bar;
        // Top-level menu titles come from the menu bar's own accessible children, in bar order.
        QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(window_->menuBar());
        for (int i = 0; i < barFace->childCount(); ++i)
            bar << barFace->child(i)->text(QAccessible::Name);
        QCOMPARE(bar, (QStringList{"Datei", "Ordner", "Limit", "Log", "Ansicht", "Chat",
                                   "IP-Adresse", "Info"}));
        // Covers every menu under the bar, including those without an expected list above. At
        // minimum, each of their items must expose some name.
        for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>())
            for (const QString& name : ItemNames(menu))
                QVERIFY(!name.isEmpty());
    }

    // Every menu item by its name, against the captions as users read them
    // (a "&" shows as one); the header panel's popup and the log's popup too.
    void EveryMenuItemCarriesItsCaption() {
        // The item names are object names looked up through MenuAction. Captions are UTF-8 source
        // text.
        const struct {
            const char* Name;
            const char* Caption;
        } items[] = {
            {"RootOrdnerwhlen1", "Root-Verzeichnis wählen ..."},
            {"RootmitdemDateimanageraufrufen1", "Root mit dem Dateimanager anzeigen ..."},
            {"RootmitdemBrowseraufrufen1", "Root mit dem Browser abfrufen ..."},
            {"AuthOptions1", "geschützte Verzeichnisse und Passworte ..."},
            {"TidyLogScreen1", "Log-Screen aufräumen"},
            {"logMiniImages1", "kleine Grafiken loggen"},
            {"HeaderView1", "Bereich für Header + Hilfe anzeigen"},
            {"Decoration1", "Dekoration"},
            {"StartupMaximize1", "nach dem Start maximieren"},
            {"StartupMinimize1", "nach dem Start minimieren (Tray-Icon)"},
            {"Chataufrufen1", "Chat aufrufen ..."},
            {"DeleteChatMessages1", "Chat-Nachrichten löschen"},
            {"InternetIPermitteln1", "Internet-IP ermitteln"},
            {"lokaleIPsuchen1", "lokale IP suchen (nur für LAN)"},
            {"QrCode1", "Adresse als QR-Code ..."},
            {"Help1", "Hilfe"},
            {"FreewareHinweis1", "Freeware-Hinweis"},
            {"Certificate1", "Zertifikat (HTTPS) ..."},
            {"WebserverHomepage1", "Homepage"},
            {"ProxyList1", "Link: Proxy-Liste"},
            {"HeaderViewOff1", "Panel ausblenden"},
            {"PanelMaximize1", "Panel maximieren"},
        };
        for (const auto& item : items) {
            QAction* action = MenuAction(*window_, QLatin1String(item.Name));
            // text() returns a copy, so replace changes only the compared string and leaves the
            // action's caption as it is.
            QCOMPARE(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")),
                     QString::fromUtf8(item.Caption));
        }
        // Besides its caption, Help1 must also be bound to F1.
        QCOMPARE(MenuAction(*window_, QStringLiteral("Help1"))->shortcut(),
                 QKeySequence(Qt::Key_F1));
        const struct {
            const char* Name;
            const char* Caption;
        } logItems[] = {
            {"popLineCopy", "Zeile kopieren"},      {"popStayWith", "Zeile behalten"},
            {"popLimit0", "kein Speed-Limit"},      {"popLimit1kb", "Limit   1 kb / Sek."},
            {"popLimit4kb", "Limit   4 kb / Sek."}, {"popAbort", "Upload abbrechen"},
        };
        // The QVERIFY stops the test before the loop dereferences a missing popup. The log items
        // are compared without the "&&" folding, so their captions, including the runs of spaces,
        // must match exactly.
        auto* logPopup = window_->findChild<QMenu*>(QStringLiteral("LogPopup"));
        QVERIFY(logPopup);
        for (const auto& item : logItems)
            QCOMPARE(logPopup->findChild<QAction*>(QLatin1String(item.Name))->text(),
                     QString::fromUtf8(item.Caption));
    }

    void DialogsAreNamedByTheirCaptions() {
        // The handler is registered before the call that shows the dialog, so it is in place when
        // the dialog appears. It checks the window's name and then closes the dialog through its
        // OK button.
        OnNextDialog(QStringLiteral("MessageDialog"), [](QWidget& w) {
            QCOMPARE(AccessibleName(&w), QStringLiteral("Fehler"));
            ClickButton(w, QStringLiteral("OK"));
        });
        ErrorBox("x");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [](QWidget& w) {
            // The cast relies on the dialog named ChooseLocalFolderForm being a
            // TChooseLocalFolderForm.
            auto& form = static_cast<TChooseLocalFolderForm&>(w);
            QCOMPARE(AccessibleName(&form), QStringLiteral("Ordner auswählen"));
            QCOMPARE(AccessibleName(form.OkBtn), QStringLiteral("Ok"));
            QCOMPARE(AccessibleName(form.Button1), QStringLiteral("Abbruch"));
            QCOMPARE(AccessibleName(form.exploreBtn), QStringLiteral("im Explorer aufrufen"));
            QCOMPARE(AccessibleName(form.NewBtn), QStringLiteral("erzeugen"));
            QCOMPARE(AccessibleName(form.NewEd), QStringLiteral("neuer Ordner"));
            QCOMPARE(AccessibleName(form.MyDocumentsLabel), QStringLiteral("Eigene Dateien"));
            QCOMPARE(AccessibleName(form.DesktopLabel), QStringLiteral("Desktop"));
            // These three controls show changing content and have no fixed caption, so they only
            // have to carry some non-empty name.
            for (QWidget* control : std::initializer_list<QWidget*>{form.PathEd, form.DriveComboBox,
                                                                    form.DirectoryListBox})
                QVERIFY(!AccessibleName(control).isEmpty());
            // Clicking Button1 ("Abbruch") closes the form, which lets Choose return.
            form.Button1->click();
        });
        TFolderChooser(window_.get()).Choose("", ProgramDir(), "", true);
    }

    void EveryWindowStateIsPhotographed() {
        // Shots are taken in a fixed sequence. The header panel is shown again before the wait
        // notice so the notice shot includes it. The decoration is switched back on before the
        // menu shots, so the menus are photographed with the decoration on.
        window_->SetDecoration(true, false);
        QVERIFY(SaveShot(*window_, QStringLiteral("main-decoration-on")));
        window_->SetDecoration(false, false);
        QVERIFY(SaveShot(*window_, QStringLiteral("main-decoration-off")));
        MenuAction(*window_, QStringLiteral("FreewareHinweis1"))->trigger();
        QVERIFY(SaveShot(*window_, QStringLiteral("main-freeware-tab")));
        window_->SetHeaderPanel(false, false);
        QVERIFY(SaveShot(*window_, QStringLiteral("main-header-panel-hidden")));
        window_->SetHeaderPanel(true, false);
        window_->ShowWait(QStringLiteral("Bitte warten ..."));
        QVERIFY(SaveShot(*window_, QStringLiteral("main-wait-notice")));
        window_->HideWait();
        window_->SetDecoration(true, false);
        for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>()) {
            if (menu->objectName().isEmpty()) continue;  // the bar's own overflow menu
            // Each menu opens at the window's top-left corner in global coordinates. It is hidden
            // again before the next one, so every shot shows one menu alone.
            menu->popup(window_->mapToGlobal(QPoint(0, 0)));
            QVERIFY(SaveShot(*menu, QStringLiteral("menu-") + menu->objectName()));
            menu->hide();
        }
    }

  private:
    // Owned by the test object. It is created in initTestCase and released through CloseMainWindow
    // in cleanupTestCase.
    std::unique_ptr<TMainWindow> window_;
};

// The macro supplies main for this test class. The .moc include provides the meta-object code that
// Q_OBJECT needs for a class defined inside a .cpp file.
PALVEX_GUI_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
