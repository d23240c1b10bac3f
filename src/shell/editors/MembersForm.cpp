/*
 * Edits users, groups and protected folders in three grids and saves them to the settings file.
 * The constructor fills the grids from the AuthUser and AuthDir settings and takes a snapshot of
 * what the grids then show; MayClose compares the current grids with that snapshot to decide
 * whether to ask before closing. SaveBtnClick turns the grids into setting texts, hands them to
 * the server, writes the file and moves the snapshot forward only when the write succeeds.
 * ShowMembersEditor runs the form modally and returns form.Saved().
 */
#include "shell/editors/MembersForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/FrontEndTexts.h"
#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/HelpTopics.h"
#include "config/RootRelative.h"
#include "config/Settings.h"
#include "server/AccessControl.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditGrid.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = " Freunde / Mitglieder";
constexpr int kWidth = 696;
constexpr int kHeight = 480;
constexpr std::string_view kHelpText = "Online-Hilfe";
constexpr std::string_view kSaveText = "Speichern";
constexpr std::string_view kChooseText = "Ordner wählen und hinzufügen";
constexpr std::string_view kUsersLoaded = " User geladen";

constexpr std::string_view kUsersWithoutFolders =
    "Es wurden Benutzer gespeichert,\naber keine zu schützenden Verzeichnisse definiert.";

// Column indexes in UsersGrid; the next enum holds those of DirsGrid.
enum { kNameColumn, kPasswordColumn, kUserGroupsColumn };
enum { kFolderColumn, kFolderGroupsColumn };

QStringList Headings(std::initializer_list<const char*> texts) {
    QStringList headings;
    for (const char* text : texts)
        headings << QString::fromUtf8(text);
    return headings;
}

// Qt counts rows as int, so the size_t counts are cast here.
int Rows(size_t count) {
    return static_cast<int>(count);
}

}  // namespace

TMembersForm::TMembersForm(QWidget* parent, TFolderChooser& chooser)
    : QDialog(parent), chooser_(chooser) {
    SetUpEditorDialog(*this, "MembersForm", kCaption);
    CreateControls();
    LayoutControls();
    resize(kWidth, kHeight);
    const TServerSettings& s = GlobalSettings();
    ShowGrids(LoadMembersGrids(s.AuthUser, s.AuthDir));
    // The snapshot comes from the grids rather than from the loaded data, so MayClose compares
    // grid contents with grid contents and showing the values alone never counts as a change.
    snapshot_ = TakeMembersSnapshot(ReadGrids());
    // A load error is reported, and the window still opens with whatever the grids received.
    if (!snapshot_.Texts.Ok) ErrorBox(snapshot_.Texts.Error);
    if (snapshot_.Texts.Users > 0)
        StatusLine->setText(QString::number(snapshot_.Texts.Users) + Q(kUsersLoaded));
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(ChooseBtn, &QPushButton::clicked, this, &TMembersForm::ChooseBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { OpenHelpPage(*HelpBtn, kHelpMembers); });
}

void TMembersForm::CreateControls() {
    HelpBtn = new QPushButton(Q(kHelpText), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    SaveBtn = new QPushButton(Q(kSaveText), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    MakeBold(*SaveBtn);
    // No auto-default, so Enter inside a grid presses neither Save nor Help.
    for (QPushButton* button : {HelpBtn, SaveBtn})
        button->setAutoDefault(false);
    UsersGrid = new TEditGrid(Headings({" Benutzername", " Passwort", " Gruppe(n)"}),
                              Rows(kUserRows), this);
    UsersGrid->setObjectName(QStringLiteral("UsersGrid"));
    GroupsGrid = new TEditGrid(Headings({" Gruppenname"}), Rows(kGroupRows), this);
    GroupsGrid->setObjectName(QStringLiteral("GroupsGrid"));
    DirsGrid = new TEditGrid(Headings({" Unterordner", " Gruppe(n)"}), Rows(kFolderRows), this);
    DirsGrid->setObjectName(QStringLiteral("DirsGrid"));
    ChooseBtn = new QPushButton(Q(kChooseText), this);
    ChooseBtn->setObjectName(QStringLiteral("ChooseBtn"));
    ChooseBtn->setAutoDefault(false);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setTextFormat(Qt::PlainText);
}

void TMembersForm::LayoutControls() {
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(HelpBtn);
    top->addWidget(SaveBtn);

    auto* dirsPane = new QWidget(this);
    auto* dirsLayout = new QVBoxLayout(dirsPane);
    // Zero margins line the folder grid and ChooseBtn up with the other grids.
    dirsLayout->setContentsMargins(0, 0, 0, 0);
    dirsLayout->addWidget(DirsGrid);
    dirsLayout->addWidget(ChooseBtn);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(GroupsGrid);
    right->addWidget(dirsPane);
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(UsersGrid);
    main->addWidget(right);
    // The users grid gets about three fifths of the width, the right column two fifths.
    main->setStretchFactor(0, 3);
    main->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(main, 1);
    layout->addWidget(StatusLine);
}

void TMembersForm::ShowGrids(const TMembersGrids& grids) {
    // The row count becomes whatever LoadMembersGrids delivered, replacing the kUserRows set at
    // construction.
    UsersGrid->Reset(Rows(grids.Users.size()));
    for (int row = 0; row < Rows(grids.Users.size()); ++row) {
        const TUserRow& user = grids.Users[row];
        UsersGrid->SetCell(row, kNameColumn, user.Name);
        UsersGrid->SetCell(row, kPasswordColumn, user.Password);
        UsersGrid->SetCell(row, kUserGroupsColumn, user.Groups);
    }
    GroupsGrid->Reset(Rows(grids.Groups.size()));
    for (int row = 0; row < Rows(grids.Groups.size()); ++row)
        GroupsGrid->SetCell(row, 0, grids.Groups[row]);
    DirsGrid->Reset(Rows(grids.Folders.size()));
    for (int row = 0; row < Rows(grids.Folders.size()); ++row) {
        DirsGrid->SetCell(row, kFolderColumn, grids.Folders[row].Folder);
        DirsGrid->SetCell(row, kFolderGroupsColumn, grids.Folders[row].Groups);
    }
}

TMembersGrids TMembersForm::ReadGrids() const {
    TMembersGrids grids;
    // Committing open editors first makes text still being typed part of the result.
    for (TEditGrid* grid : {UsersGrid, GroupsGrid, DirsGrid})
        grid->CommitEditor();
    for (int row = 0; row < UsersGrid->rowCount(); ++row)
        grids.Users.push_back({UsersGrid->Cell(row, kNameColumn),
                               UsersGrid->Cell(row, kPasswordColumn),
                               UsersGrid->Cell(row, kUserGroupsColumn)});
    for (int row = 0; row < GroupsGrid->rowCount(); ++row)
        grids.Groups.push_back(GroupsGrid->Cell(row, 0));
    for (int row = 0; row < DirsGrid->rowCount(); ++row)
        grids.Folders.push_back(
            {DirsGrid->Cell(row, kFolderColumn), DirsGrid->Cell(row, kFolderGroupsColumn)});
    return grids;
}

bool TMembersForm::SaveBtnClick() {
    // Disabled while saving, so it cannot be pressed again while the message boxes this method
    // opens are showing.
    SaveBtn->setEnabled(false);
    const TMembersGrids grids = ReadGrids();
    const TAuthTexts texts = BuildAuthTexts(grids);
    if (!texts.Ok) {
        ErrorBox(texts.Error);
        SaveBtn->setEnabled(true);
        return false;
    }
    // The server gets the new protection before the file is written, so it applies and saved_ is
    // set even when writing fails.
    SetProtectedFolders(texts.AuthDir, texts.AuthUser);
    saved_ = true;
    const bool written = SaveSettingsFile("");
    if (written) {
        // Only a written file moves the snapshot; after a failed write the grids still count as
        // changed and MayClose asks again.
        snapshot_ = TakeMembersSnapshot(grids);
    } else {
        ErrorBox(std::string(kIniSaveFailed) + "\n" + IniPathShown());
    }
    // The warning comes after both outcomes of the write.
    if (texts.Users > 0 && texts.Folders == 0) InfoBox(kUsersWithoutFolders);
    SaveBtn->setEnabled(true);
    // MayCloseChanged uses this result, so a failed write keeps the window open.
    return written;
}

bool TMembersForm::MayClose() {
    // Unchanged grids close without the question.
    if (!MembersChanged(snapshot_, ReadGrids())) return true;
    return MayCloseChanged([this] { return SaveBtnClick(); });
}

// The close button reaches here too: a dialog that stays visible keeps
// the close event from closing it.
void TMembersForm::reject() {
    // When MayClose returns false the base reject is skipped and the dialog stays open.
    if (MayClose()) QDialog::reject();
}

void TMembersForm::ChooseBtnClick() {
    // The row number is not used; on -1 the grid is unchanged.
    ChooseFolderIntoGrid(*DirsGrid, kFolderColumn, chooser_);
}

bool ShowMembersEditor(QWidget* parent, TFolderChooser& chooser) {
    TMembersForm form(parent, chooser);
    CentreOnScreen(form);
    // Focus on Help keeps the first keystroke from opening a cell editor, which AllEditTriggers
    // would do in a focused grid.
    form.HelpBtn->setFocus();
    form.exec();
    // Reports saving by the state the form keeps, whatever way the dialog was closed.
    return form.Saved();
}

}  // namespace palvex
