/*
 * Builds a tab widget with three pages in fixed order: header text (index 0), help (1) and legal
 * notice (2). The header page is a read-only, unwrapped text field; the help page has two buttons
 * over a white host panel. The legal memo is created only when its tab first becomes current,
 * through the currentChanged connection. Reset deletes it again so that the next showing builds it
 * afresh. Both the constructor and Reset select index 0.
 */
#include "shell/mainwindow/HeaderPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/QtText.h"
#include "shell/mainwindow/TopPanel.h"

namespace palvex {

namespace {

constexpr std::string_view kHeaderTabText = "HTTP-Header";
constexpr std::string_view kHelpTabText = "Hilfe";
constexpr std::string_view kLawTabText = "Freeware";
constexpr std::string_view kHelpMaxBtnText = "Maximieren";
constexpr std::string_view kHelpInhaltBtnText = "Inhalt";
// Starts with two newlines so that, once appended to the heading, the body stands below it with a
// blank line between.
constexpr std::string_view kLegalNoticeBody =
    "\n\n"
    "Palvex ist Freeware: Sie dürfen das Programm kostenlos benutzen und "
    "unverändert weitergeben.\n\n"
    "Das Programm wird ohne jede Gewähr geliefert. Für Schäden, die aus seiner "
    "Benutzung entstehen, wird keine Haftung übernommen, soweit das Gesetz dies "
    "zulässt.\n\n"
    "Für die Inhalte, die Sie mit Palvex im Netz anbieten, sind Sie selbst "
    "verantwortlich. Achten Sie auf Urheberrechte und schützen Sie private "
    "Ordner mit einem Passwort.";

}  // namespace

THeaderPanel::THeaderPanel(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("PageControl"));
    HeaderTabSheet = new QWidget(this);
    HeaderTabSheet->setObjectName(QStringLiteral("HeaderTabSheet"));
    HeadMemo = new QPlainTextEdit(HeaderTabSheet);
    HeadMemo->setObjectName(QStringLiteral("HeadMemo"));
    HeadMemo->setAccessibleName(Q(kHeaderTabText));
    HeadMemo->setReadOnly(true);
    HeadMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* headLayout = new QVBoxLayout(HeaderTabSheet);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->addWidget(HeadMemo);
    // The order of the addTab calls fixes the tab indices that setCurrentIndex(0) and the
    // legal-memo check rely on.
    addTab(HeaderTabSheet, Q(kHeaderTabText));
    CreateHelpTab();
    LawTabSheet = new QWidget(this);
    LawTabSheet->setObjectName(QStringLiteral("LawTabSheet"));
    // The layout is created empty here so that CreateLegalMemoOnFirstShow has a place to add the
    // memo later.
    new QVBoxLayout(LawTabSheet);
    LawTabSheet->layout()->setContentsMargins(0, 0, 0, 0);
    addTab(LawTabSheet, Q(kLawTabText));
    // Any later change of tab runs the check; index 0 is never the law tab, so selecting it builds
    // no memo.
    connect(this, &QTabWidget::currentChanged, this, &THeaderPanel::CreateLegalMemoOnFirstShow);
    setCurrentIndex(0);
}

void THeaderPanel::CreateHelpTab() {
    HelpTabSheet = new QWidget(this);
    HelpTabSheet->setObjectName(QStringLiteral("HelpTabSheet"));
    HelpTopPanel = new QWidget(HelpTabSheet);
    HelpTopPanel->setObjectName(QStringLiteral("HelpTopPanel"));
    HelpMaxBtn = new QPushButton(Q(kHelpMaxBtnText), HelpTopPanel);
    HelpMaxBtn->setObjectName(QStringLiteral("HelpMaxBtn"));
    HelpInhaltBtn = new QPushButton(Q(kHelpInhaltBtnText), HelpTopPanel);
    HelpInhaltBtn->setObjectName(QStringLiteral("HelpInhaltBtn"));
    auto* buttons = new QHBoxLayout(HelpTopPanel);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->addWidget(HelpMaxBtn);
    buttons->addWidget(HelpInhaltBtn);
    buttons->addStretch();
    iePanel = new QWidget(HelpTabSheet);
    iePanel->setObjectName(QStringLiteral("iePanel"));
    iePanel->setAccessibleName(Q(kHelpTabText));
    // Without auto-fill the white palette would not be painted as the panel's background.
    iePanel->setAutoFillBackground(true);
    QPalette white = iePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    iePanel->setPalette(white);
    new QVBoxLayout(iePanel);
    iePanel->layout()->setContentsMargins(0, 0, 0, 0);
    DecoImage = new QLabel(HelpTabSheet);
    DecoImage->setObjectName(QStringLiteral("DecoImage"));
    DecoImage->setPixmap(TTopPanel::DecorationTile());
    // It is not added to the layout and starts hidden.
    DecoImage->hide();
    auto* layout = new QVBoxLayout(HelpTabSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(HelpTopPanel);
    // Stretch factor 1 gives the help host all extra height; the button row keeps its size.
    layout->addWidget(iePanel, 1);
    addTab(HelpTabSheet, Q(kHelpTabText));
}

void THeaderPanel::CreateLegalMemoOnFirstShow(int index) {
    // Returns for other tabs and when a memo already exists, so switching back and forth builds
    // only one.
    if (widget(index) != LawTabSheet || legalMemo_) return;
    legalMemo_ = new QPlainTextEdit(LawTabSheet);
    legalMemo_->setObjectName(QStringLiteral("LegalMemo"));
    legalMemo_->setAccessibleName(Q(kLegalNoticeHeading));
    legalMemo_->setReadOnly(true);
    legalMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    legalMemo_->setPlainText(Q(std::string(kLegalNoticeHeading) + std::string(kLegalNoticeBody)));
    LawTabSheet->layout()->addWidget(legalMemo_);
}

void THeaderPanel::Reset() {
    HeadMemo->clear();
    // Index 0 is selected before the memo is deleted, so even when the law tab was showing, this
    // switch does not rebuild the memo.
    setCurrentIndex(0);
    // Qt removes the deleted widget from the law tab's layout; the null pointer lets the next
    // showing of the tab build it again.
    delete legalMemo_;
    legalMemo_ = nullptr;
}

}  // namespace palvex
