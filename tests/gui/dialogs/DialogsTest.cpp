// Message dialogs and the folder chooser on their own: captions, buttons,
// plain text, and the chooser's rules in a temporary folder tree.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/FolderChooserForm.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/dialogs/QtTranslations.h"
#include "support/GuiTest.h"
#include "support/TempDir.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// An unchecked cast: only pass the widget found as "ChooseLocalFolderForm".
TChooseLocalFolderForm& Form(QWidget& w) {
    return static_cast<TChooseLocalFolderForm&>(w);
}

// Types a path into the chooser's field and presses Enter.
void EnterPath(TChooseLocalFolderForm& form, const std::string& path) {
    form.PathEd->setText(QString::fromStdString(path));
    // The key goes to PathEd itself, so the field's own Enter handling runs.
    QTest::keyClick(form.PathEd, Qt::Key_Return);
}

}  // namespace

// init installs a fresh recorder for each test, and cleanup drops handlers a failed test left
// unused, so they cannot answer the next test's dialog. The one chooser_ with no parent is reused
// by every test.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { desktop_ = &RecordDesktop(); }
    void cleanup() { ClearDialogHandlers(); }

    // Each kind is shown with markup and a lone \r in its text; the text format must still be
    // plain. Labels are sorted before comparing, so only the set of buttons counts, not their
    // order. The first button closes each box.
    void EveryKindHasItsGermanCaptionAndButtons() {
        struct Case {
            TMsgKind Kind;
            unsigned Buttons;
            const char* Caption;
            QStringList Labels;
            const char* Shot;
        } cases[] = {
            {TMsgKind::Warning,
             kBtnOk | kBtnIgnore,
             "Warnung",
             {"&Ignorieren", "OK"},
             "dialog-warning"},
            {TMsgKind::Error,
             kBtnRetry | kBtnCancel,
             "Fehler",
             {"&Wiederholen", "Abbrechen"},
             "dialog-error"},
            {TMsgKind::Information,
             kBtnOk | kBtnCancel | kBtnHelp,
             "Informationen",
             {"&Hilfe", "Abbrechen", "OK"},
             "dialog-information"},
            {TMsgKind::Confirmation,
             kBtnYes | kBtnNo | kBtnClose,
             "Bestätigung",
             {"&Ja", "&Nein", "&Schließen"},
             "dialog-confirmation"},
        };
        // A new handler is registered for each case, because OnNextDialog answers only the next
        // dialog.
        for (const Case& c : cases) {
            TSeenDialog seen;
            OnNextDialog(QStringLiteral("MessageDialog"), [&seen, &c](QWidget& w) {
                auto& box = static_cast<QMessageBox&>(w);
                seen.Caption = box.windowTitle();
                for (QAbstractButton* b : box.buttons())
                    seen.Buttons << b->text();
                QCOMPARE(box.textFormat(), Qt::PlainText);
                SaveShot(box, QLatin1String(c.Shot));
                ClickButton(box, box.buttons().first()->text());
            });
            ShowMessageDialog("Text <b>fett</b>\rzweite Zeile", c.Kind, c.Buttons);
            QCOMPARE(seen.Caption, QString::fromUtf8(c.Caption));
            seen.Buttons.sort();
            QStringList expected = c.Labels;
            expected.sort();
            QCOMPARE(seen.Buttons, expected);
        }
    }

    // Answers name the button by its label without the &. Escape on a box with Cancel gives
    // TMsgResult::Cancel.
    void ResultsNameTheButtonPressed() {
        AnswerNextMessage(QStringLiteral("Nein"));
        QCOMPARE(ConfirmBox("Frage?"), TMsgResult::No);
        AnswerNextMessage(QStringLiteral("Ja"));
        QCOMPARE(ConfirmBox("Frage?"), TMsgResult::Yes);
        AnswerNextMessage(QStringLiteral("Wiederholen"));
        QCOMPARE(ShowMessageDialog("x", TMsgKind::Error, kBtnRetry | kBtnCancel),
                 TMsgResult::Retry);
        OnNextDialog(QStringLiteral("MessageDialog"),
                     [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
        QCOMPARE(ShowMessageDialog("x", TMsgKind::Error, kBtnRetry | kBtnCancel),
                 TMsgResult::Cancel);
    }

    // Both \r\n and a lone \r become \n. Markup, quotes and umlauts come through unchanged.
    void TextIsPlainWithRealLineBreaks() {
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        InfoBox("a <i>b</i>\r\nc\rd \"e\" äöü");
        QCOMPARE(seen.Text, QStringLiteral("a <i>b</i>\nc\nd \"e\" äöü"));
        QCOMPARE(seen.Caption, QStringLiteral("Informationen"));
    }

    // OK starts disabled because the start folder is already the one shown. With true as the last
    // argument, the new-folder controls are shown, prefilled with "neuer Ordner". A missing path
    // brings a message and leaves OK off; an existing one enables it. The result ends in a slash.
    void OkStaysOffUntilAnotherFolderIsPicked() {
        TempDir dir;
        dir.MakeDir("Web/sub");
        const std::string start = dir / "Web/";
        std::string typedResult;
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            QCOMPARE(form.windowTitle(), QStringLiteral("Ordner auswählen"));
            QVERIFY(!form.OkBtn->isEnabled());
            QVERIFY(form.NewEd->isVisible());
            QCOMPARE(form.NewEd->text(), QStringLiteral("neuer Ordner"));
            QCOMPARE(form.size(), QSize(373, 413));
            SaveShot(form, QStringLiteral("folder-chooser"));
            TSeenDialog seen;
            AnswerNextMessage(QStringLiteral("OK"), &seen);
            EnterPath(form, dir / "missing");
            QCOMPARE(seen.Text, QStringLiteral("Der eingegebene Pfad existiert nicht."));
            QVERIFY(!form.OkBtn->isEnabled());
            QVERIFY(form.isVisible());  // Enter never closes the chooser
            EnterPath(form, dir / "Web/sub");
            QVERIFY(form.OkBtn->isEnabled());
            form.OkBtn->click();
        });
        QCOMPARE(chooser_.Choose("", start, "", true), dir / "Web/sub/");
    }

    // Both the cancel button (Button1) and Escape give an empty string. With false as the last
    // argument, NewBtn is hidden, and the first argument becomes the title.
    void CancelGivesNothing() {
        TempDir dir;
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"),
                     [](QWidget& w) { Form(w).Button1->click(); });
        QCOMPARE(chooser_.Choose("Wählen", dir.Path(), "", false), std::string());
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [](QWidget& w) {
            QCOMPARE(w.windowTitle(), QStringLiteral("Wählen"));
            QVERIFY(!Form(w).NewBtn->isVisible());
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        QCOMPARE(chooser_.Choose("Wählen", dir.Path(), "", false), std::string());
    }

    // NewBtn creates the folder inside the shown folder, moves PathEd to it and clears the name
    // field. OK then returns it with a trailing slash.
    void NewFolderIsCreatedAndChosen() {
        TempDir dir;
        dir.MakeDir("Web");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            form.NewEd->setText(QStringLiteral("neu"));
            form.NewBtn->click();
            QCOMPARE(form.PathEd->text(), QString::fromStdString(dir / "Web/neu"));
            QVERIFY(form.NewEd->text().isEmpty());
            form.OkBtn->click();
        });
        QCOMPARE(chooser_.Choose("", dir / "Web/", "", true), dir / "Web/neu/");
        QVERIFY(QDir(QString::fromStdString(dir / "Web/neu")).exists());
    }

    // Enter in the name field creates the folder, here one with a space in its name, and the
    // chooser stays open.
    void EnterInTheNameFieldCreatesTheFolderAndKeepsTheChooser() {
        TempDir dir;
        dir.MakeDir("Web");
        bool stillOpen = false;
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            form.NewEd->setText(QStringLiteral("per Enter"));
            QTest::keyClick(form.NewEd, Qt::Key_Return);
            stillOpen = w.isVisible();
            QCOMPARE(form.PathEd->text(), QString::fromStdString(dir / "Web/per Enter"));
            form.OkBtn->click();
        });
        QCOMPARE(chooser_.Choose("", dir / "Web/", "", true), dir / "Web/per Enter/");
        QVERIFY(stillOpen);
        QVERIFY(QDir(QString::fromStdString(dir / "Web/per Enter")).exists());
    }

    // Typed relative paths are meant from the folder shown, whatever the
    // program's working folder is.
    void RelativePathIsResolvedAgainstTheShownFolder() {
        // Both Web/unten and Web/neben/unten exist, so the result shows which base was used.
        // "unten/../neben" resolved from Web gives Web/neben. "unten", typed without Enter, is
        // then resolved against Web/neben, giving Web/neben/unten/.
        TempDir dir;
        dir.MakeDir("Web/unten");
        dir.MakeDir("Web/neben/unten");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            EnterPath(form, "unten/../neben");
            QCOMPARE(form.PathEd->text(), QString::fromStdString(dir / "Web/neben"));
            form.PathEd->setText(QStringLiteral("unten"));  // OK without Enter first
            form.OkBtn->click();
        });
        QCOMPARE(chooser_.Choose("", dir / "Web/", "", true), dir / "Web/neben/unten/");
    }

    // Loads the Qt translations, then checks two standard strings come out in German.
    void StandardDialogsSpeakGerman() {
        QVERIFY(LoadQtTranslations(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"),
                 QStringLiteral("Suchen in:"));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Kopieren"));
    }

    // Names containing ".." or "/" are refused with a message that names the joined path, such as
    // dir + "Web/../x". Creating a folder while PathEd points at a missing folder reports that
    // folder instead. Afterwards neither dir/x nor Web/a may exist.
    void NewFolderNamesCannotLeaveTheShownFolder() {
        TempDir dir;
        dir.MakeDir("Web");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            for (const char* name : {"../x", "a/b", ".."}) {
                TSeenDialog seen;
                AnswerNextMessage(QStringLiteral("OK"), &seen);
                form.NewEd->setText(QLatin1String(name));
                form.NewBtn->click();
                QCOMPARE(seen.Text,
                         QString::fromStdString("Der Pfad " + dir.Path() + "Web/" + name +
                                                " konnte nicht angelegt werden."));
            }
            TSeenDialog missing;
            AnswerNextMessage(QStringLiteral("OK"), &missing);
            form.PathEd->setText(QString::fromStdString(dir / "gone"));
            form.NewEd->setText(QStringLiteral("x"));
            form.NewBtn->click();
            QCOMPARE(missing.Text,
                     QString::fromStdString("Der Pfad " + dir.Path() + "gone existiert nicht."));
            form.Button1->click();
        });
        chooser_.Choose("", dir / "Web/", "", true);
        QVERIFY(!QDir(QString::fromStdString(dir / "x")).exists());
        QVERIFY(!QDir(QString::fromStdString(dir / "Web/a")).exists());
    }

    // The third argument limits the chooser to dir/Web. Starting at Web2, outside that tree, the
    // chooser opens at Web, shown without a slash, and the drive box is disabled. Entering Web2 is
    // refused with a message, and forcing OK with Web2 typed returns an empty string.
    void RestrictionKeepsTheChooserInsideItsTree() {
        TempDir dir;
        dir.MakeDir("Web/in");
        dir.MakeDir("Web2");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            QVERIFY(!form.DriveComboBox->isEnabled());
            QCOMPARE(form.PathEd->text(), QString::fromStdString(dir / "Web"));
            TSeenDialog seen;
            AnswerNextMessage(QStringLiteral("OK"), &seen);
            EnterPath(form, dir / "Web2");
            QCOMPARE(seen.Text, QStringLiteral("Der eingegebene Pfad ist nicht erlaubt."));
            // Typed without Enter: OK must not hand out a folder outside.
            form.PathEd->setText(QString::fromStdString(dir / "Web2"));
            form.OkBtn->setEnabled(true);
            form.OkBtn->click();
        });
        QCOMPARE(chooser_.Choose("", dir / "Web2/", dir / "Web/", true), std::string());
    }

    // Two URLs are recorded, both Web/: the shown folder, and for the missing Web/not-there its
    // parent. A path with no existing parent gives a message and records nothing.
    void ExploreOpensTheFolderOrItsParent() {
        TempDir dir;
        dir.MakeDir("Web");
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            TChooseLocalFolderForm& form = Form(w);
            form.exploreBtn->click();
            form.PathEd->setText(QString::fromStdString(dir / "Web/not-there"));
            form.exploreBtn->click();
            TSeenDialog seen;
            AnswerNextMessage(QStringLiteral("OK"), &seen);
            form.PathEd->setText(QStringLiteral("/no/such/path/x"));
            form.exploreBtn->click();
            QCOMPARE(seen.Text, QStringLiteral("Der Pfad /no/such/path/x existiert nicht."));
            form.Button1->click();
        });
        chooser_.Choose("", dir / "Web/", "", true);
        QCOMPARE(desktop_->Urls.size(), size_t(2));
        QCOMPARE(desktop_->Urls[0].toLocalFile(), QString::fromStdString(dir / "Web/"));
        QCOMPARE(desktop_->Urls[1].toLocalFile(), QString::fromStdString(dir / "Web/"));
    }

    // The tree fills itself lazily: ten thousand sub-folders open at once.
    void AHugeFolderOpensAtOnce() {
        // Creates 10000 subfolders. The clock runs from before Choose until the handler sees the
        // dialog shown, and that must take under 3 s.
        TempDir dir;
        for (int i = 0; i < 10000; ++i)
            QDir().mkpath(QString::fromStdString(dir.Path() + "big/d" + std::to_string(i)));
        QElapsedTimer clock;
        clock.start();
        qint64 shownAfter = -1;
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&](QWidget& w) {
            shownAfter = clock.elapsed();
            Form(w).Button1->click();
        });
        chooser_.Choose("", dir / "big/", "", true);
        QVERIFY(shownAfter >= 0);
        QVERIFY2(shownAfter < 3000, qPrintable(QString::number(shownAfter)));
    }

  private:
    // Set in init; points at the recorder that RecordDesktop keeps.
    TRecordingDesktop* desktop_ = nullptr;
    TFolderChooser chooser_{nullptr};
};

PALVEX_GUI_TEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
