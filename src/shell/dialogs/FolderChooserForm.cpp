/*
 * Builds the folder chooser window and keeps its tree, path field and volume list in step. A
 * read-only QFileSystemModel listing folders only is rooted at one mounted volume at a time.
 * ShowFolder picks that volume by the longest root prefix and moves the tree selection and the
 * path field together. treeFolder_ follows the tree's current folder and is the base for relative
 * typed paths. restriction_, set by Prepare, makes MoveTo refuse outside folders and sends the
 * tree back when its selection leaves it. Enter in the two text fields and clicks on the links
 * reach the form through eventFilter, and only a successful pick or move enables Ok.
 */
#include "shell/dialogs/FolderChooserForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTreeView>

#include "config/PathOps.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/dialogs/FolderChooser.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/dialogs/TranslateForm.h"
#include "shell/logic/FolderRules.h"
#include "shell/logic/FolderTexts.h"

namespace palvex {

namespace {

constexpr int kFormWidth = 373;
constexpr int kFormHeight = 413;
constexpr std::string_view kExploreBtnText = "im Explorer aufrufen";
constexpr std::string_view kNewBtnText = "erzeugen";
constexpr std::string_view kMyDocumentsText = "Eigene Dateien";
constexpr std::string_view kDesktopText = "Desktop";
constexpr std::string_view kOkBtnText = "Ok";
constexpr std::string_view kCancelBtnText = "Abbruch";
// Names for screen readers of the controls that carry no caption.
constexpr std::string_view kDriveName = "Laufwerk";
constexpr std::string_view kTreeName = "Ordner";
constexpr std::string_view kPathName = "Pfad";

QString StandardFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location);
}

// A plain label dressed as a link: underlined, blue, with a pointing hand. PlainText keeps the
// text from being read as markup. Clicks arrive through eventFilter on mouse release, not through
// QLabel's own link signals.
QLabel* MakeLink(std::string_view text, const char* name, QWidget* parent) {
    auto* link = new QLabel(Q(text), parent);
    link->setObjectName(QLatin1String(name));
    link->setTextFormat(Qt::PlainText);
    QFont f = link->font();
    f.setUnderline(true);
    link->setFont(f);
    QPalette p = link->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(p);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// The mounted volume holding path: the one whose root is its longest prefix.
QString VolumeOf(const QString& path, const QStringList& roots) {
    // Starts at "/", so only a root longer than one character can replace it, and a path on no
    // listed volume falls back to "/".
    QString best = QStringLiteral("/");
    for (const QString& root : roots) {
        // The slash keeps "/home" from claiming "/home2/x". With roots "/", "/home" and "/home2",
        // the path "/home2/x" starts only with "/" and "/home2/", and "/home2" wins as the longer.
        const QString withSlash = root.endsWith('/') ? root : root + '/';
        if ((path == root || path.startsWith(withSlash)) && root.size() > best.size()) best = root;
    }
    return best;
}

}  // namespace

// CreateControls must come first, because the layout and the connections use the pointers it
// fills. TranslateForm comes last so it sees every control text.
TChooseLocalFolderForm::TChooseLocalFolderForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChooseLocalFolderForm"));
    setModal(true);
    setFixedSize(kFormWidth, kFormHeight);
    CreateControls();
    LayoutControls();
    ConnectControls();
    FillVolumes();
    TranslateForm(*this);
}

void TChooseLocalFolderForm::CreateControls() {
    DriveComboBox = new QComboBox(this);
    DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox->setAccessibleName(Q(kDriveName));
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setAccessibleName(Q(kTreeName));
    DirectoryListBox->setModel(model_);
    DirectoryListBox->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column)
        DirectoryListBox->hideColumn(column);
    exploreBtn = new QPushButton(Q(kExploreBtnText), this);
    exploreBtn->setObjectName(QStringLiteral("exploreBtn"));
    NewEd = new QLineEdit(this);
    NewEd->setObjectName(QStringLiteral("NewEd"));
    NewEd->setAccessibleName(Q(FolderText(kFolderNewName)));
    NewBtn = new QPushButton(Q(kNewBtnText), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    PathEd = new QLineEdit(this);
    PathEd->setObjectName(QStringLiteral("PathEd"));
    PathEd->setAccessibleName(Q(kPathName));
    MyDocumentsLabel = MakeLink(kMyDocumentsText, "MyDocumentsLabel", this);
    DesktopLabel = MakeLink(kDesktopText, "DesktopLabel", this);
    OkBtn = new QPushButton(Q(kOkBtnText), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    QFont bold = OkBtn->font();
    bold.setBold(true);
    OkBtn->setFont(bold);
    // Ok is the default button. The others drop auto-default so that focus on them never takes
    // Enter away from Ok, while eventFilter keeps Enter in the two text fields for themselves.
    OkBtn->setDefault(true);
    Button1 = new QPushButton(Q(kCancelBtnText), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    for (QPushButton* b : {exploreBtn, NewBtn})
        b->setAutoDefault(false);
}

void TChooseLocalFolderForm::LayoutControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(DriveComboBox, 0, 0, 1, 2);
    grid->addWidget(DirectoryListBox, 1, 0, 1, 2);
    grid->addWidget(exploreBtn, 2, 0, 1, 2);
    grid->addWidget(NewEd, 3, 0);
    grid->addWidget(NewBtn, 3, 1);
    grid->addWidget(PathEd, 4, 0, 1, 2);
    grid->addWidget(MyDocumentsLabel, 5, 0);
    grid->addWidget(DesktopLabel, 5, 1);
    grid->addWidget(OkBtn, 6, 0);
    grid->addWidget(Button1, 6, 1);
    grid->setRowStretch(1, 1);
}

void TChooseLocalFolderForm::ConnectControls() {
    // activated fires only on a user's choice, so SetVolume's setCurrentText does not call back
    // into DriveComboBoxChange.
    connect(DriveComboBox, &QComboBox::activated, this,
            &TChooseLocalFolderForm::DriveComboBoxChange);
    connect(DirectoryListBox, &QTreeView::clicked, this,
            &TChooseLocalFolderForm::DirectoryListBoxPick);
    connect(DirectoryListBox, &QTreeView::doubleClicked, this,
            &TChooseLocalFolderForm::DirectoryListBoxPick);
    // Every change of the current item, by keyboard or by setCurrentIndex in ShowFolder, updates
    // treeFolder_ but leaves the path field alone.
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TChooseLocalFolderForm::DirectoryListBoxChange);
    connect(exploreBtn, &QPushButton::clicked, this, &TChooseLocalFolderForm::exploreBtnClick);
    connect(NewBtn, &QPushButton::clicked, this, &TChooseLocalFolderForm::NewBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    PathEd->installEventFilter(this);
    NewEd->installEventFilter(this);
    MyDocumentsLabel->installEventFilter(this);
    DesktopLabel->installEventFilter(this);
}

// Lists the root of each valid, ready volume once, sorted. It runs only in the constructor, so
// volumes mounted later are not listed.
void TChooseLocalFolderForm::FillVolumes() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    roots.sort();
    DriveComboBox->addItems(roots);
}

// Sets the window up for one call: the caption, whether the new-folder row shows, the restriction
// and the link states. With a restriction the volume list is disabled, and each link is enabled
// only when its standard folder lies within it. The new-name field is reset to the default name
// every time.
void TChooseLocalFolderForm::Prepare(const QString& caption, bool allowNew,
                                     const std::string& restriction) {
    setWindowTitle(caption);
    setAccessibleName(caption);
    NewEd->setVisible(allowNew);
    NewBtn->setVisible(allowNew);
    NewEd->setText(Q(FolderText(kFolderNewName)));
    restriction_ = restriction;
    DriveComboBox->setEnabled(restriction_.empty());
    MyDocumentsLabel->setEnabled(
        WithinRestriction(U8(StandardFolder(QStandardPaths::DocumentsLocation)), restriction_));
    DesktopLabel->setEnabled(
        WithinRestriction(U8(StandardFolder(QStandardPaths::DesktopLocation)), restriction_));
}

void TChooseLocalFolderForm::SetOkEnabled(bool enabled) {
    OkBtn->setEnabled(enabled);
}

// A relative path is meant from the folder shown, never from the program's
// working folder.
QString TChooseLocalFolderForm::PathText() const {
    // Empty and absolute text is returned as typed. Relative text is joined to treeFolder_ and
    // cleaned, so with treeFolder_ "/data/a" the text "../b" gives "/data/b".
    const QString typed = PathEd->text().trimmed();
    if (typed.isEmpty() || QDir::isAbsolutePath(typed)) return typed;
    return QDir::cleanPath(QDir(Q(treeFolder_)).absoluteFilePath(typed));
}

void TChooseLocalFolderForm::FocusTree() {
    DirectoryListBox->setFocus();
}

// Returns early when model and view are already rooted at this volume, so repeated calls do not
// re-root the model. Otherwise the model is rooted first, the view's root index is then taken from
// it, and the volume list shows the root.
void TChooseLocalFolderForm::SetVolume(const QString& root) {
    if (DirectoryListBox->rootIndex() == model_->index(root) && model_->rootPath() == root) return;
    model_->setRootPath(root);
    DirectoryListBox->setRootIndex(model_->index(root));
    DriveComboBox->setCurrentText(root);
}

void TChooseLocalFolderForm::ShowFolder(const std::string& folder) {
    QStringList roots;
    for (int i = 0; i < DriveComboBox->count(); ++i)
        roots << DriveComboBox->itemText(i);
    const QString path = Q(folder);
    SetVolume(VolumeOf(path, roots));
    // Set before the selection moves. If the model yields no index for the folder yet,
    // DirectoryListBoxChange sees an empty path and leaves treeFolder_ as set here.
    treeFolder_ = folder;
    const QModelIndex index = model_->index(path);
    DirectoryListBox->setCurrentIndex(index);
    DirectoryListBox->scrollTo(index);
    DirectoryListBox->expand(index);
    PathEd->setText(path);
}

void TChooseLocalFolderForm::DriveComboBoxChange(int index) {
    if (!restriction_.empty() || index < 0) return;
    const QString root = DriveComboBox->itemText(index);
    if (model_->rootPath() == root) return;
    SetVolume(root);
    // The volume root becomes the folder shown and the typed path, but Ok keeps its state.
    treeFolder_ = U8(root);
    PathEd->setText(root);
}

void TChooseLocalFolderForm::DirectoryListBoxChange() {
    const std::string folder = U8(model_->filePath(DirectoryListBox->currentIndex()));
    if (folder.empty()) return;
    // A folder outside the restriction sends the tree back to the restriction folder. ShowFolder
    // moves the current index again and so re-enters here with that folder.
    if (!WithinRestriction(folder, restriction_)) {
        ShowFolder(restriction_);
        return;
    }
    treeFolder_ = folder;
}

bool TChooseLocalFolderForm::MoveTo(std::string_view path) {
    // Refuses an empty path, a path that is no existing folder and a path outside the restriction,
    // in that order. On refusal the shown state stays as it was.
    if (path.empty() || !FolderExists(path) || !WithinRestriction(path, restriction_)) return false;
    ShowFolder(std::string(path));
    return true;
}

void TChooseLocalFolderForm::DirectoryListBoxPick() {
    // If the pick left the restriction, treeFolder_ is already the restriction folder by now, and
    // that is what the path field gets.
    DirectoryListBoxChange();
    PathEd->setText(Q(treeFolder_));
    OkBtn->setEnabled(true);
}

void TChooseLocalFolderForm::PathEdEnter() {
    const std::string typed = U8(PathText());
    // A folder reached by typing enables Ok. Otherwise Ok keeps its state, and the error tells a
    // missing folder inside the restriction apart from a path outside it.
    if (MoveTo(typed)) {
        OkBtn->setEnabled(true);
        return;
    }
    const bool inside = WithinRestriction(typed, restriction_);
    ShowMessageDialog(FolderText(inside ? kFolderTypedMissing : kFolderTypedForbidden),
                      TMsgKind::Error, kBtnOk, TMsgPlacement::Default);
}

void TChooseLocalFolderForm::LinkClicked(QLabel* link) {
    // Any label other than MyDocumentsLabel means the desktop, and eventFilter calls this only for
    // an enabled label. A folder that MoveTo refuses is ignored without a message.
    const QString folder =
        StandardFolder(link == MyDocumentsLabel ? QStandardPaths::DocumentsLocation
                                                : QStandardPaths::DesktopLocation);
    if (MoveTo(U8(folder))) OkBtn->setEnabled(true);
}

void TChooseLocalFolderForm::exploreBtnClick() {
    const std::string path = U8(PathText());
    if (path.empty()) return;
    std::string target = path;
    // When the typed path is no folder, FolderOf of it is tried instead. An error shows only when
    // neither exists.
    if (!FolderExists(target)) target = FolderOf(path);
    if (target.empty() || !FolderExists(target)) {
        ShowMessageDialog(FolderTextWith(kFolderPathMissing, path), TMsgKind::Error, kBtnOk,
                          TMsgPlacement::Default);
        return;
    }
    Desktop().OpenUrl(QUrl::fromLocalFile(Q(target)));
}

void TChooseLocalFolderForm::NewBtnClick() {
    const std::string path = U8(PathText());
    const std::string name = U8(NewEd->text().trimmed());
    if (path.empty() || name.empty()) return;
    if (!FolderExists(path)) {
        ShowMessageDialog(FolderTextWith(kFolderPathMissing, path), TMsgKind::Error, kBtnOk,
                          TMsgPlacement::Default);
        return;
    }
    const std::string folder = WithTrailingSlash(path) + name;
    if (!ValidNewFolderName(name) || !WithinRestriction(folder, restriction_) ||
        !QDir().mkpath(Q(folder))) {
        ShowMessageDialog(FolderTextWith(kFolderNotCreated, folder), TMsgKind::Error, kBtnOk,
                          TMsgPlacement::Default);
        return;
    }
    NewEd->clear();
    if (MoveTo(folder)) OkBtn->setEnabled(true);
}

bool TChooseLocalFolderForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter acts on its own field instead of closing the chooser.
    if ((watched == PathEd || watched == NewEd) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == PathEd)
                PathEdEnter();
            else
                NewBtnClick();
            // Consumed, so the key does not reach the default Ok button and close the window.
            return true;
        }
    }
    // Links act on mouse release and only while enabled, since Prepare disables a link whose
    // folder lies outside the restriction.
    if ((watched == MyDocumentsLabel || watched == DesktopLabel) &&
        event->type() == QEvent::MouseButtonRelease && static_cast<QLabel*>(watched)->isEnabled()) {
        LinkClicked(static_cast<QLabel*>(watched));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace palvex
