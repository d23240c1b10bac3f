/*
 * Edits the upload folders as a two-column grid of folder and groups, filled from the settings'
 * UploadDir when the window opens. A save builds the rows into an UploadDir text with
 * BuildUploadDir, hands it to the running server through SetUploadFolders and then writes the
 * settings file. The snapshot_ key is taken at opening and after each written save, and reject
 * asks about unsaved changes only when the rows now give a different key. ChooseBtnClick adds a
 * chosen folder with the group "*".
 */
#include "shell/editors/UploadsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FrontEndTexts.h"
#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/HelpTopics.h"
#include "config/RootRelative.h"
#include "config/Settings.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditGrid.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = " Uploads";
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr std::string_view kHelpText = "Online-Hilfe";
constexpr std::string_view kSaveText = "Speichern";
constexpr std::string_view kChooseText = "Ordner wählen und hinzufügen";
constexpr std::string_view kHint = "Gruppe * : alle Besucher dürfen hochladen";

enum { kFolderColumn, kGroupsColumn };

// The text the rows build, or the rows' cells when they do not build.
std::string RowsKey(const std::vector<TFolderRow>& rows) {
    // Rows that build compare by the UploadDir text they produce, the same text a written save
    // stores in snapshot_ through this function.
    const TUploadTexts texts = BuildUploadDir(rows, GlobalSettings().AuthUser);
    if (texts.Ok) return texts.UploadDir;
    // Rows that do not build fall back to their raw cells with separator characters between
    // folder, groups and rows, so two different invalid grids still give different keys and
    // MayClose notices the edit.
    std::string cells = "\x01";
    for (const TFolderRow& row : rows)
        cells += row.Folder + '\x02' + row.Groups + '\x03';
    return cells;
}

}  // namespace

TUploadsForm::TUploadsForm(QWidget* parent, TFolderChooser& chooser)
    : QDialog(parent), chooser_(chooser) {
    SetUpEditorDialog(*this, "UploadsForm", kCaption);
    CreateControls();
    LayoutControls();
    resize(kWidth, kHeight);
    // The grid is filled before the snapshot is taken, so a window closed untouched compares equal
    // and closes without asking.
    const std::vector<TFolderRow> rows = LoadUploadRows(GlobalSettings().UploadDir);
    DirsGrid->Reset(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        DirsGrid->SetCell(row, kFolderColumn, rows[row].Folder);
        DirsGrid->SetCell(row, kGroupsColumn, rows[row].Groups);
    }
    snapshot_ = RowsKey(ReadRows());
    // The lambda drops SaveBtnClick's result; only MayClose uses it.
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(ChooseBtn, &QPushButton::clicked, this, &TUploadsForm::ChooseBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { OpenHelpPage(*HelpBtn, kHelpUploads); });
}

void TUploadsForm::CreateControls() {
    HelpBtn = new QPushButton(Q(kHelpText), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    SaveBtn = new QPushButton(Q(kSaveText), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    MakeBold(*SaveBtn);
    DirsGrid = new TEditGrid({QStringLiteral(" Unterordner"), QStringLiteral(" Gruppe(n)")},
                             static_cast<int>(kFolderRows), this);
    DirsGrid->setObjectName(QStringLiteral("DirsGrid"));
    ChooseBtn = new QPushButton(Q(kChooseText), this);
    ChooseBtn->setObjectName(QStringLiteral("ChooseBtn"));
    // With no auto-default button, Enter typed in a grid cell does not press Save or any other
    // button of the dialog.
    for (QPushButton* button : {HelpBtn, SaveBtn, ChooseBtn})
        button->setAutoDefault(false);
    StatusLine = new QLabel(Q(kHint), this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setTextFormat(Qt::PlainText);
}

void TUploadsForm::LayoutControls() {
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(HelpBtn);
    top->addWidget(SaveBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DirsGrid, 1);
    layout->addWidget(ChooseBtn);
    layout->addWidget(StatusLine);
}

std::vector<TFolderRow> TUploadsForm::ReadRows() const {
    DirsGrid->CommitEditor();
    std::vector<TFolderRow> rows;
    for (int row = 0; row < DirsGrid->rowCount(); ++row)
        rows.push_back({DirsGrid->Cell(row, kFolderColumn), DirsGrid->Cell(row, kGroupsColumn)});
    return rows;
}

bool TUploadsForm::SaveBtnClick() {
    // Disabled while the save runs so a second click cannot start another save behind an error
    // box; both the failing and the finishing path enable it again.
    SaveBtn->setEnabled(false);
    const std::vector<TFolderRow> rows = ReadRows();
    const TUploadTexts texts = BuildUploadDir(rows, GlobalSettings().AuthUser);
    if (!texts.Ok) {
        ErrorBox(texts.Error);
        SaveBtn->setEnabled(true);
        return false;
    }
    // The server takes the new folders before the file is written, so they stay in force even when
    // the write fails; saved_ turns true here too, so ShowUploadsEditor reports a change even when
    // the write then fails.
    SetUploadFolders(texts.UploadDir);
    saved_ = true;
    const bool written = SaveSettingsFile("");
    // Only a written file moves the snapshot, so after a failed write closing still asks about the
    // changes.
    if (written)
        snapshot_ = RowsKey(rows);
    else
        ErrorBox(std::string(kIniSaveFailed) + "\n" + IniPathShown());
    SaveBtn->setEnabled(true);
    return written;
}

bool TUploadsForm::MayClose() {
    // Unchanged rows close at once; otherwise MayCloseChanged decides, with SaveBtnClick as the
    // save it may run.
    if (RowsKey(ReadRows()) == snapshot_) return true;
    return MayCloseChanged([this] { return SaveBtnClick(); });
}

void TUploadsForm::reject() {
    if (MayClose()) QDialog::reject();
}

void TUploadsForm::ChooseBtnClick() {
    // A negative row means no folder was added; a new folder starts open to every visitor with the
    // group "*".
    const int row = ChooseFolderIntoGrid(*DirsGrid, kFolderColumn, chooser_);
    if (row >= 0) DirsGrid->SetCell(row, kGroupsColumn, "*");
}

bool ShowUploadsEditor(QWidget* parent, TFolderChooser& chooser) {
    // Runs modally; the result is saved_, true after the first save that reached the server during
    // this run.
    TUploadsForm form(parent, chooser);
    CentreOnScreen(form);
    form.HelpBtn->setFocus();
    form.exec();
    return form.Saved();
}

}  // namespace palvex
