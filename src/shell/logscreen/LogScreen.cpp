/*
 * Puts a TLogModel and TLogDelegate onto a QListView and connects the list to the log store. It
 * watches the list's viewport for resizes and right clicks and builds the popup for one line.
 * Selections, copying and popup commands reach the store by line id, not by row, since rows shift
 * as lines are pruned. Two flags keep a selection change from counting as a user click:
 * rightClick_ while a right click moves the current row, and pruning_ while the model removes
 * rows. Each time the popup opens, its items are set from store_.PreparePopup, and its commands
 * act on the line it returned.
 */
#include "shell/logscreen/LogScreen.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "config/HelpTopics.h"
#include "shell/logscreen/LogDelegate.h"
#include "shell/logscreen/LogModel.h"

namespace palvex {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TLogScreen::TLogScreen(QListView& logBox, TLogStore& store)
    : QObject(&logBox),
      logBox_(logBox),
      viewport_(logBox.viewport()),
      store_(store),
      model_(new TLogModel(store, this)),
      popup_(new QMenu(&logBox)) {
    popup_->setObjectName("LogPopup");
    // Before the view connects: a current row that moves because lines were
    // pruned is not a click.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { pruning_ = true; });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { pruning_ = false; });
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TLogScreen::RowsAdded);
    logBox_.setModel(model_);
    logBox_.setItemDelegate(new TLogDelegate(logBox_.font(), this));
    // The delegate gives every row the same size, so the view can take one row's size for all.
    logBox_.setUniformItemSizes(true);
    logBox_.setSelectionMode(QAbstractItemView::SingleSelection);
    logBox_.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    logBox_.setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the viewport's resizes and right-button presses.
    viewport_->installEventFilter(this);
    BuildPopup();
    connect(&logBox_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(logBox_.viewport()->mapToGlobal(pos)); });
    connect(logBox_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { LogBoxClick(); });
    // The height at construction; later heights come from the Resize events in eventFilter.
    store_.SetViewHeight(logBox_.viewport()->height());
}

TLogScreen::~TLogScreen() = default;

void TLogScreen::SetHelpTopicHandler(std::function<void(std::string_view)> handler) {
    helpTopic_ = std::move(handler);
}

QAction* TLogScreen::AddPopupItem(const char* name, std::string_view caption, bool checkable) {
    QAction* action = popup_->addAction(Text(caption));
    action->setObjectName(name);
    action->setCheckable(checkable);
    return action;
}

void TLogScreen::BuildPopup() {
    // The caption is replaced by LogPopupPopup each time the popup opens.
    popInfoSize_ = AddPopupItem("popInfoSize", SizeCaption(0), false);
    popup_->addSeparator();
    popLineCopy_ = AddPopupItem("popLineCopy", kPopLineCopy, false);
    // The popup item only names the key; the list's own action answers it,
    // so the item's state (disabled while no line was under the mouse)
    // never switches the key off.
    popLineCopy_->setShortcut(QKeySequence::Copy);
    popLineCopy_->setShortcutContext(Qt::WidgetShortcut);
    auto* copyKey = new QAction(this);
    copyKey->setObjectName("LogCopyKey");
    copyKey->setShortcut(QKeySequence::Copy);
    copyKey->setShortcutContext(Qt::WidgetShortcut);
    // Added to the list with WidgetShortcut, so the key copies only while the list has focus;
    // popLineCopy_ is limited to its menu, so the two Copy actions do not compete for the same
    // key.
    logBox_.addAction(copyKey);
    connect(copyKey, &QAction::triggered, this, &TLogScreen::PopLineCopyClick);
    popStayWith_ = AddPopupItem("popStayWith", kPopStayWith, true);
    popup_->addSeparator();
    popLimit_[0] = AddPopupItem("popLimit0", kPopLimit0, true);
    popLimit_[1] = AddPopupItem("popLimit1kb", kPopLimit1kb, true);
    popLimit_[2] = AddPopupItem("popLimit4kb", kPopLimit4kb, true);
    popup_->addSeparator();
    popAbort_ = AddPopupItem("popAbort", kPopAbort, false);
    connect(popup_, &QMenu::aboutToShow, this, &TLogScreen::LogPopupPopup);
    connect(popLineCopy_, &QAction::triggered, this, &TLogScreen::PopLineCopyClick);
    connect(popStayWith_, &QAction::triggered, this, &TLogScreen::PopStayWithClick);
    // Each lambda captures its index 0 to 2, matching the slots of popLimit_.
    for (uint8_t limit = 0; limit < 3; ++limit)
        connect(popLimit_[limit], &QAction::triggered, this,
                [this, limit] { PopLimitClick(limit); });
    connect(popAbort_, &QAction::triggered, this, &TLogScreen::PopAbortClick);
}

// Only the viewport's own events: the list may be half destroyed when its
// viewport's last events arrive.
bool TLogScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return false;
    // A resize updates the store and still passes through to the viewport.
    if (event->type() == QEvent::Resize) store_.SetViewHeight(viewport_->height());
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton) return false;
    LogBoxMouseDown(mouse->position().toPoint());
    // Consuming the press keeps the view's own selection handling from running; LogBoxMouseDown
    // selects instead, and the popup itself comes through customContextMenuRequested.
    return true;
}

uint64_t TLogScreen::SelectedLineId() const {
    const QModelIndexList rows = logBox_.selectionModel()->selectedRows();
    // 0 stands for no line, as in the Select(0, true) of a click on empty space.
    if (rows.isEmpty()) return 0;
    return rows.first().data(TLogModel::LineIdRole).toULongLong();
}

// Right button: select the line under the mouse and keep it and the lines
// above from being pushed out while the popup is open.
void TLogScreen::LogBoxMouseDown(const QPoint& pos) {
    const QModelIndex index = logBox_.indexAt(pos);
    // A right click below the last line clears the selection in the view, in the store and in the
    // memo.
    if (!index.isValid()) {
        logBox_.clearSelection();
        store_.Select(0, true);
        if (QPlainTextEdit* memo = VisibleHeadMemo()) memo->clear();
        return;
    }
    // setCurrentIndex fires selectionChanged at once; the flag makes LogBoxClick ignore it, so
    // this path's own Select runs instead.
    rightClick_ = true;
    logBox_.setCurrentIndex(index);
    rightClick_ = false;
    store_.Select(index.data(TLogModel::LineIdRole).toULongLong(), false);
    ShowSelectedHeaders();
}

void TLogScreen::LogBoxClick() {
    // A user's selection shows the help topic, selects the line in the store and fills the memo.
    if (rightClick_ || pruning_) return;
    if (helpTopic_) helpTopic_(kHelpLogScreen);
    store_.Select(SelectedLineId(), true);
    ShowSelectedHeaders();
}

QPlainTextEdit* TLogScreen::VisibleHeadMemo() const {
    QPlainTextEdit* memo = headMemo_;
    // The QPointer reads as nullptr once the memo is destroyed; a memo hidden in its window counts
    // as absent too.
    return memo && memo->isVisibleTo(memo->window()) ? memo : nullptr;
}

void TLogScreen::ShowSelectedHeaders() {
    QPlainTextEdit* memo = VisibleHeadMemo();
    if (!memo) return;
    // Head lines end in CR LF; the memo shows each as one line.
    memo->setPlainText(Text(store_.HeadersText(SelectedLineId())).replace("\r\n", "\n"));
}

void TLogScreen::LogPopupPopup() {
    const TLogPopup popup = store_.PreparePopup();
    // Recorded when the popup opens, so the keep, limit and abort items act on the prepared line.
    popupLine_ = popup.LineId;
    popInfoSize_->setText(Text(popup.InfoCaption));
    popInfoSize_->setEnabled(popup.InfoEnabled);
    popLineCopy_->setEnabled(popup.CopyEnabled);
    popStayWith_->setEnabled(popup.KeepEnabled);
    popStayWith_->setChecked(popup.KeepChecked);
    for (uint8_t limit = 0; limit < 3; ++limit) {
        popLimit_[limit]->setEnabled(popup.LimitsEnabled);
        // A finished transfer still shows the limit it ran with.
        popLimit_[limit]->setChecked(popup.LimitShown && popup.Limit == limit);
    }
    popAbort_->setEnabled(popup.AbortEnabled);
}

void TLogScreen::PopLineCopyClick() {
    const std::string text = store_.CopyText(SelectedLineId());
    // An empty text leaves the clipboard as it was.
    if (!text.empty()) QGuiApplication::clipboard()->setText(Text(text));
}

void TLogScreen::PopStayWithClick() {
    store_.ToggleKeep(popupLine_);
}

void TLogScreen::PopLimitClick(uint8_t limit) {
    store_.SetLimit(popupLine_, limit);
}

void TLogScreen::PopAbortClick() {
    store_.RequestAbort(popupLine_);
}

void TLogScreen::LogMessage(std::string_view text, TLogKind kind) {
    store_.LogMessage(text, kind);
}

void TLogScreen::TidyLog() {
    // Refresh is called directly, so the rows follow the tidied store at once.
    logBox_.clearSelection();
    store_.Tidy();
    if (QPlainTextEdit* memo = VisibleHeadMemo()) memo->clear();
    model_->Refresh();
}

// New lines show at the bottom unless the user is looking at a selected line.
void TLogScreen::RowsAdded() {
    if (!logBox_.selectionModel()->hasSelection()) logBox_.scrollToBottom();
}

}  // namespace palvex
