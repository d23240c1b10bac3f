// The IP filter editor against the running server: a blocked address gets
// its connection closed without an answer, a permit lets it in again, and
// rules the rows cannot hold keep OK disabled.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/Settings.h"
#include "shell/editors/BlockForm.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/EditorTest.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Each editor test receives the dialog as a plain QWidget from WithDialog; the cast expects the
// dialog found under the name BlockForm to be a TBlockForm.
TBlockForm& Form(QWidget& dialog) {
    return static_cast<TBlockForm&>(dialog);
}

// Fills one editor row: kind is the combo index, and the saved settings show index 1 becoming
// block and index 2 permit; an empty to field is allowed.
void SetRow(TBlockForm& form, size_t row, int kind, const char* from, const char* to) {
    form.Combos[row]->setCurrentIndex(kind);
    form.FromEds[row]->setText(QString::fromUtf8(from));
    form.ToEds[row]->setText(QString::fromUtf8(to));
}

QString RowText(const TBlockForm& form, size_t row) {
    return form.Combos[row]->currentText() + " " + form.FromEds[row]->text() + " " +
           form.ToEds[row]->text();
}

}  // namespace

class BlockFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before all slots; the main window starts the server on a free port with the web
    // root holding hello.txt, so every slot can fetch /hello.txt.
    void initTestCase() {
        RecordDesktop();
        WriteWebFile("hello.txt", "hello");
        port_ = FreePort();
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "Root=" + WebRoot(), "cfg=" + TestIniPath()});
    }
    void cleanupTestCase() { CloseMainWindow(window_); }

    // The first request proves the address is served before any rule exists, so the later empty
    // answer comes from the block rule.
    void BlockClosesWithoutAnswerAndPermitLetsInAgain() {
        QCOMPARE(StatusLine(HttpGet(port_, "/hello.txt")), std::string("HTTP/1.0 200 Ok"));
        QVERIFY(WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                QCOMPARE(form.windowTitle(), QStringLiteral("IP Filter"));
                QCOMPARE(form.size(), QSize(408, 254));
                QVERIFY(form.OkBtn->isEnabled());
                // Row 0 gets a block for one address, with the to field left empty.
                SetRow(form, 0, 1, "127.0.0.1", "");
                QVERIFY(SaveShot(form, QStringLiteral("block-form")));
                form.OkBtn->click();
            }));
        // The empty to field is saved as a range that ends at the from address.
        QCOMPARE(GlobalSettings().IPFilter, "block:127.0.0.1-127.0.0.1");
        // An empty string means the connection was closed with no status line at all.
        QCOMPARE(HttpGet(port_, "/hello.txt"), std::string());

        // Reopening reads the saved rule back into the rows; the first row shows its to field
        // empty again because both ends are equal.
        WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                QCOMPARE(RowText(form, 0), QStringLiteral("block 127.0.0.1 "));
                // A wider permit in the second row covers the blocked address; with the block
                // still saved first, the request afterwards is answered with 200 again.
                SetRow(form, 1, 2, "127.0.0.0", "127.255.255.255");
                form.OkBtn->click();
            });
        QCOMPARE(GlobalSettings().IPFilter,
                 "block:127.0.0.1-127.0.0.1,permit:127.0.0.0-127.255.255.255");
        QCOMPARE(StatusLine(HttpGet(port_, "/hello.txt")), std::string("HTTP/1.0 200 Ok"));
    }

    // Uses row 2, which the earlier slot left empty, and leaves by Cancel, so the saved filter
    // stays as the previous slot left it.
    void EnteringAnEmptyToFieldCopiesFrom() {
        WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                form.FromEds[2]->setText(QStringLiteral(" 10.0.0.1 "));
                // In Qt, focus set on a widget of an inactive window does not take effect until
                // the window is activated, so it is activated first; QTRY_COMPARE then waits for
                // the focus change to copy the trimmed from text into the empty to field.
                form.activateWindow();
                form.ToEds[2]->setFocus();
                QTRY_COMPARE(form.ToEds[2]->text(), QStringLiteral("10.0.0.1"));
                form.CancelBtn->click();
            });
    }

    // Slots run in declaration order, so before holds the block and permit rules saved by the
    // first slot.
    void BadAddressesAreListedAndNothingChanges() {
        const std::string before = GlobalSettings().IPFilter;
        TSeenDialog seen;
        WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [&seen](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                // "1.2.3" has only three parts and is refused; the message names it by its from
                // and to text and a one-based row, so row index 1 is reported as Zeile 2.
                SetRow(form, 1, 1, "1.2.3", "1.2.3.9");
                // The answer is registered before the click because the message box is modal and
                // would otherwise block the test.
                AnswerNextMessage(QStringLiteral("OK"), &seen);
                form.OkBtn->click();
                // After the message the editor stays open, and Escape then closes it without
                // saving.
                QVERIFY(form.isVisible());
                QTest::keyClick(&form, Qt::Key_Escape);
                QVERIFY(!form.isVisible());
            });
        QCOMPARE(seen.Text, QStringLiteral("Folgende Einträge enthalten ungültige IP-Nummern:\n"
                                           "1.2.3 - 1.2.3.9 (Zeile 2)\n"));
        QCOMPARE(GlobalSettings().IPFilter, before);
    }

    // Writes the settings directly, bypassing the editor: five rules, one of them rem and one with
    // its ends reversed; the expected notice covers a filter that is faulty or too large.
    void RulesBeyondTheRowsAreShownButCannotBeSaved() {
        GlobalSettings().IPFilter =
            "block:1.1.1.1,rem:2.2.2.2,permit:3.3.3.3-3.3.3.1,block:4.4.4.4,block:5.5.5.5";
        TSeenDialog notice;
        // Registered before opening because the notice appears while the editor loads, before the
        // dialog callback runs.
        AnswerNextMessage(QStringLiteral("OK"), &notice);
        WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                QVERIFY(!form.OkBtn->isEnabled());
                // A rem rule shows "-" as its kind.
                QCOMPARE(RowText(form, 1), QStringLiteral("- 2.2.2.2 "));
                QCOMPARE(RowText(form, 2), QStringLiteral("permit 3.3.3.1 3.3.3.3"));
                QCOMPARE(RowText(form, 3), QStringLiteral("block 4.4.4.4 "));
                form.CancelBtn->click();
            });
        QCOMPARE(notice.Text, QStringLiteral("Die Filter-Einstellungen sind fehlerhaft oder zu "
                                             "umfangreich.\nSie können sie zwar (teilweise) "
                                             "ansehen, aber nicht ändern/speichern."));
    }

    void OnlyEmptyEntriesAreNoFault() {
        GlobalSettings().IPFilter = "rem:1.2.3.4,,";
        WithDialog(
            QStringLiteral("BlockForm"), [this] { OpenEditor(); },
            [](QWidget& dialog) {
                TBlockForm& form = Form(dialog);
                QVERIFY(form.OkBtn->isEnabled());
                form.OkBtn->click();
            });
        QCOMPARE(GlobalSettings().IPFilter, "rem:1.2.3.4-1.2.3.4");
    }

  private:
    // Opens the editor through the main window's IPFilter1 menu action, as a user would.
    void OpenEditor() { MenuAction(*window_, QStringLiteral("IPFilter1"))->trigger(); }

    uint16_t port_ = 0;
    std::unique_ptr<TMainWindow> window_;
};

PALVEX_GUI_TEST_MAIN(BlockFormTest)
#include "BlockFormTest.moc"
