/*
 * Builds the listing properties dialog in code and moves values between it, the running server and
 * the settings. Fill loads the stored values; Browse and Ok both push the trimmed fields to the
 * server through ApplyListingForm, and only Ok also keeps them with KeepListingValues. Because
 * Browse already changes the live listing, EditListingProperties calls SetupListing whenever the
 * dialog is not accepted, so the listing is rebuilt from the settings. An index name that is not a
 * plain file name stops both paths with a message, and a chosen background picture must lie below
 * the root.
 */
#include "shell/editors/ListingForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/FrontEndTexts.h"
#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "server/HttpServer.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = "Eigenschaften von Directory-Listings";
constexpr int kWidth = 416;
constexpr int kHeight = 303;
// Only suggestions: the combo is editable, and any typed name is checked by IsPlainIndexName on
// Browse or Ok.
constexpr const char* kIndexItems[] = {"index.html", "index.htm", "default.htm", "homepage.htm"};
constexpr std::string_view kIndexLabel = "Index-Dateiname";
constexpr std::string_view kHeading = "Listing-Service bei fehlender Index-Datei ...";
constexpr std::string_view kTitleLabel = "Titel";
constexpr std::string_view kInfoLabel = "Info-Text";
constexpr std::string_view kBackgroundLabel = "Background";
constexpr std::string_view kExploreText = "Explore";
constexpr std::string_view kExploreHint = "Root im Dateimanager aufrufen";
constexpr std::string_view kBrowseText = "Browse";
constexpr std::string_view kBrowseHint = "Vorschau: Root im Browser abrufen";
constexpr std::string_view kOkText = "Ok";
constexpr std::string_view kCancelText = "Abbrechen";
constexpr std::string_view kOpenDialogTitle = "Hintergrund-Grafik wählen";
// Patterns are case-sensitive here, so both cases are listed.
constexpr std::string_view kOpenDialogFilters =
    "Web-Grafiken (*.jp* *.gif *.png *.JP* *.GIF *.PNG);;alle Dateien (*)";
// This port is left out of the preview address.
constexpr uint16_t kDefaultHttpPort = 80;
constexpr int kButtonPadding = 16;

QPushButton* Button(QWidget* parent, const char* name, std::string_view text,
                    std::string_view hint = {}) {
    auto* button = new QPushButton(Q(text), parent);
    button->setObjectName(QLatin1String(name));
    // No button is auto-default, so Enter in a line edit triggers only OkBtn, the explicit
    // default.
    button->setAutoDefault(false);
    if (!hint.empty()) button->setToolTip(Q(hint));
    return button;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

std::string RootFolder() {
    return WideToUtf8(GlobalSettings().Root);
}

// "http://localhost/" or "http://localhost:8080/".
QUrl PreviewUrl(uint16_t port) {
    QString url = QStringLiteral("http://localhost");
    if (port != kDefaultHttpPort) url += QLatin1Char(':') + QString::number(port);
    return QUrl(url + QLatin1Char('/'));
}

}  // namespace

TListingForm::TListingForm(QWidget* parent) : QDialog(parent) {
    SetUpEditorDialog(*this, "ListingForm", kCaption);
    CreateFields();
    CreateButtons();
    LayoutControls();
    setFixedSize(kWidth, kHeight);
}

void TListingForm::CreateFields() {
    IndexCombo = new QComboBox(this);
    IndexCombo->setObjectName(QStringLiteral("IndexCombo"));
    IndexCombo->setEditable(true);
    for (const char* item : kIndexItems)
        IndexCombo->addItem(QString::fromLatin1(item));
    TitelEd = Edit(this, "TitelEd");
    InfoEd = Edit(this, "InfoEd");
    BgEd = Edit(this, "BgEd");
}

void TListingForm::CreateButtons() {
    BgChooseBtn = Button(this, "BgChooseBtn", "...");
    // Wide enough for four dots plus 16 pixels, so the "..." button stays narrow beside the
    // stretched edit.
    BgChooseBtn->setFixedWidth(
        BgChooseBtn->fontMetrics().horizontalAdvance(QStringLiteral("....")) + kButtonPadding);
    ExploreBtn = Button(this, "ExploreBtn", kExploreText, kExploreHint);
    BrowseBtn = Button(this, "BrowseBtn", kBrowseText, kBrowseHint);
    OkBtn = Button(this, "OkBtn", kOkText);
    MakeBold(*OkBtn);
    OkBtn->setDefault(true);
    CancelBtn = Button(this, "CancelBtn", kCancelText);
    connect(BgChooseBtn, &QPushButton::clicked, this, &TListingForm::BgChooseBtnClick);
    connect(ExploreBtn, &QPushButton::clicked, this, &TListingForm::ExploreBtnClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TListingForm::BrowseBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TListingForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TListingForm::LayoutControls() {
    auto* index = new QFormLayout;
    index->addRow(Q(kIndexLabel), IndexCombo);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* heading = new QLabel(Q(kHeading), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* background = new QHBoxLayout;
    background->addWidget(BgEd, 1);
    background->addWidget(BgChooseBtn);
    auto* texts = new QFormLayout;
    texts->addRow(Q(kTitleLabel), TitelEd);
    texts->addRow(Q(kInfoLabel), InfoEd);
    texts->addRow(Q(kBackgroundLabel), background);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {ExploreBtn, BrowseBtn, OkBtn, CancelBtn})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(index);
    layout->addWidget(line);
    layout->addWidget(heading);
    layout->addLayout(texts);
    // The stretch pushes the button row to the bottom of the fixed 416x303 window.
    layout->addStretch();
    layout->addLayout(buttons);
}

void TListingForm::Fill() {
    const TListingValues values = ListingFormValues(GlobalSettings());
    // setEditText shows names that are not among the list items too.
    IndexCombo->setEditText(Q(values.Index));
    TitelEd->setText(Q(values.Title));
    InfoEd->setText(Q(values.Info));
    BgEd->setText(Q(values.Background));
}

TListingValues TListingForm::Typed() const {
    // Untrimmed, in the field order of TListingValues; the callers trim with TrimListingValues.
    return {U8(IndexCombo->currentText()), U8(TitelEd->text()), U8(InfoEd->text()),
            U8(BgEd->text())};
}

bool TListingForm::ApplyListingForm() {
    // Trimming comes before the check, so " index.html " passes as "index.html".
    const TListingValues values = TrimListingValues(Typed());
    if (!IsPlainIndexName(values.Index)) {
        ErrorBox(kIndexNameRefused);
        return false;
    }
    // The server gets the values here, so a preview shows them; storing them is left to
    // OkBtnClick.
    ApplyListingValues(values);
    return true;
}

void TListingForm::OkBtnClick() {
    // A refused index name leaves the dialog open and nothing stored.
    if (!ApplyListingForm()) return;
    KeepListingValues(TrimListingValues(Typed()));
    accept();
}

void TListingForm::BgChooseBtnClick() {
    const std::string root = RootFolder();
    QFileDialog dialog(this, Q(kOpenDialogTitle), Q(root), Q(kOpenDialogFilters));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling the file dialog or selecting nothing leaves the field as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::optional<std::string> background =
        BackgroundOfFile(root, U8(dialog.selectedFiles().first()));
    if (!background) {
        ErrorBox(kBackgroundOutsideRoot);
        return;
    }
    BgEd->setText(Q(*background));
}

void TListingForm::ExploreBtnClick() {
    Desktop().OpenUrl(QUrl::fromLocalFile(Q(RootFolder())));
}

void TListingForm::BrowseBtnClick() {
    const THttpServer& server = GlobalServer();
    // With the server stopped nothing is applied, since there is nothing to preview.
    if (!server.Active) {
        ErrorBox(kServerNotRunning);
        return;
    }
    // Applying first makes the browser show the fields as typed; this live change is what a later
    // Cancel undoes.
    if (ApplyListingForm()) Desktop().OpenUrl(PreviewUrl(server.Port));
}

void EditListingProperties(TListingForm& form) {
    form.Fill();
    CentreOnScreen(form);
    // Any result other than Accepted, whether Cancel, Escape or the close button, rebuilds the
    // listing from the stored settings and so drops Browse previews; Ok has already stored its
    // values.
    if (form.exec() != QDialog::Accepted) SetupListing();
}

}  // namespace palvex
