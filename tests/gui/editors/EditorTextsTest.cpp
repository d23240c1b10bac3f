// Every editor's buttons, tool tips and grid headings, and the fixed texts
// with line breaks, against the texts as users read them, byte for byte.

#include <QPushButton>
#include <QTest>

#include "shell/desktop/DesktopLinks.h"
#include "shell/dialogs/CertificateDialog.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/editors/BlockForm.h"
#include "shell/editors/CamForm.h"
#include "shell/editors/EditGrid.h"
#include "shell/editors/ListingForm.h"
#include "shell/editors/MembersForm.h"
#include "shell/logic/PortField.h"
#include "shell/mainwindow/MainWindow.h"
#include "support/GuiTest.h"

using namespace palvex;
using namespace palvex::test;

namespace {

struct TButtonText {
    const char* Name;
    const char* Caption;
    const char* ToolTip;  // "" none
};

// For each listed name, finds the push button among the form's children and compares caption and
// tool tip; an empty tool tip entry must match a button without one. A missing button fails
// through QVERIFY2 with its name, which returns only from this helper, so the calling slot carries
// on.
void CompareButtons(const QWidget& form, std::initializer_list<TButtonText> buttons) {
    for (const TButtonText& b : buttons) {
        auto* button = form.findChild<QPushButton*>(QLatin1String(b.Name));
        QVERIFY2(button, b.Name);
        QCOMPARE(button->text(), QString::fromUtf8(b.Caption));
        QCOMPARE(button->toolTip(), QString::fromUtf8(b.ToolTip));
    }
}

// Reads each column's header text in order; every column is expected to have a header item.
QStringList Headings(const TEditGrid& grid) {
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.horizontalHeaderItem(c)->text();
    return out;
}

}  // namespace

class EditorTextsTest : public QObject {
    Q_OBJECT

  private slots:
    // Each editor is built directly with no parent and no running server, since only texts are
    // checked.
    void MembersEditor() {
        // TMembersForm takes the chooser by reference, so the chooser is built first and outlives
        // the form.
        TFolderChooser chooser(nullptr);
        TMembersForm form(nullptr, chooser);
        CompareButtons(form, {{"HelpBtn", "Online-Hilfe", ""},
                              {"SaveBtn", "Speichern", ""},
                              {"ChooseBtn", "Ordner wählen und hinzufügen", ""}});
        // The headings keep a leading space, and the comparison includes it.
        QCOMPARE(Headings(*form.UsersGrid),
                 (QStringList{" Benutzername", " Passwort", " Gruppe(n)"}));
        QCOMPARE(Headings(*form.GroupsGrid), (QStringList{" Gruppenname"}));
        QCOMPARE(Headings(*form.DirsGrid), (QStringList{" Unterordner", " Gruppe(n)"}));
    }

    void IpFilterEditor() {
        TBlockForm form(nullptr);
        CompareButtons(
            form,
            {{"HelpBtn", "Online-Hilfe", ""}, {"OkBtn", "Ok", ""}, {"CancelBtn", "Abbrechen", ""}});
    }

    void ListingEditor() {
        TListingForm form(nullptr);
        CompareButtons(form, {{"BgChooseBtn", "...", ""},
                              {"ExploreBtn", "Explore", "Root im Dateimanager aufrufen"},
                              {"BrowseBtn", "Browse", "Vorschau: Root im Browser abrufen"},
                              {"OkBtn", "Ok", ""},
                              {"CancelBtn", "Abbrechen", ""}});
    }

    void WebcamWindow() {
        TCamForm form(nullptr);
        CompareButtons(form, {{"OnBtn", "On", "Webcam abfragen"},
                              {"OffBtn", "Off", "Webcam abschalten"},
                              {"OkBtn", "Ok", "übernehmen"}});
    }

    // The QR code dialog's button row is shared; the copy button joins it.
    void CertificateDialog() {
        // Only the title and buttons are checked; the fingerprint is any 95-character string.
        TCertificateDialog form("https://localhost:8443/", std::string(95, 'A'));
        QCOMPARE(form.windowTitle(), QStringLiteral("HTTPS-Zertifikat"));
        CompareButtons(form, {{"HelpBtn", "Online-Hilfe", ""},
                              {"CopyBtn", "Fingerabdruck kopieren", ""},
                              {"CloseBtn", "Schließen", ""}});
        // Close is the default button, so Return in the dialog presses it.
        QVERIFY(form.CloseBtn->isDefault());
    }

    // "\r" stands for a line break the message dialog makes; the constants
    // keep it as it is.
    void FixedTextsKeepTheirBytes() {
        // Comparing as std::string makes each check byte-exact, so a change of encoding or line
        // break in a constant fails.
        QCOMPARE(std::string(kTitleOffline), std::string("OFFLINE Palvex"));
        QCOMPARE(std::string(kTitleStopped), std::string("Palvex"));
        QCOMPARE(std::string(kTrayTipOffline), std::string("Webserver OFFLINE"));
        QCOMPARE(std::string(kEditorFailed),
                 std::string("Der Editor konnte nicht gestartet werden.\x0d"));
        // The literal is split after a hex escape where the next character is a hex digit, such as
        // b or d, which would otherwise be read as part of the escape.
        QCOMPARE(std::string(kProxyListHint),
                 std::string("Um die Erreichbarkeit dieses PCs \xc3\xbc"
                             "ber das Internet zu testen,\x0d"
                             "klicken Sie einen Proxy aus der Liste an, und geben Sie\x0d"
                             "dort Ihre IP (und Port) als Adresse (URL) ein."));
        // Here the escapes are followed by u, which is not a hex digit, so no split is needed.
        QCOMPARE(std::string(kPortBusySuffix), std::string(" l\xc3\xa4uft bereits,\x0d"
                                                           "bitte nehmen Sie einen anderen Port."));
        QCOMPARE(std::string(kPortRangeMessage),
                 std::string("Der Port muss zwischen 1 und 65535 liegen."));
    }
};

PALVEX_GUI_TEST_MAIN(EditorTextsTest)
#include "EditorTextsTest.moc"
