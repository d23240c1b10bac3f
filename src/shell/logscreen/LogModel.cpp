/*
 * Mirrors the store's lines in lines_ for a list view. Refresh takes a snapshot of the store and
 * brings lines_ to it in three steps: remove rows whose ids are gone, re-copy rows whose look
 * changed, append the extra lines at the end. Those steps rely on lines only leaving the store or
 * joining at its end. Changes made by the window refresh at once, while changes by connections go
 * through a single-shot timer, so a burst of them becomes one refresh.
 */
#include "shell/logscreen/LogModel.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <algorithm>
#include <thread>
#include <unordered_set>

namespace palvex {

namespace {

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Compares only kind, colour, status and Item; a line that differs only in other fields, such as
// Path or Time, keeps its old copy in lines_.
bool SameLook(const TLogLine& a, const TLogLine& b) {
    return a.Kind == b.Kind && a.Colour == b.Colour && a.Status == b.Status && a.Item == b.Item;
}

}  // namespace

TLogModel::TLogModel(TLogStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, &TLogModel::Refresh);
    // Fills the rows at construction, so the view starts with the store's current lines.
    Refresh();
}

void TLogModel::StoreChanged(bool fromServer) {
    // The timer is started only when idle, so a burst from connections gives one Refresh 40 ms
    // after its first change; restarting it on each change would postpone the refresh for as long
    // as traffic lasts.
    if (!fromServer)
        Refresh();
    else if (!refreshTimer_.isActive())
        refreshTimer_.start();
}

void TLogModel::Refresh() {
    TLogSnapshot snapshot = store_.Snapshot();
    // An unchanged version means nothing to do, but an empty model always takes the snapshot,
    // which covers a first snapshot whose version equals the initial 0.
    if (snapshot.Version == version_ && !lines_.empty()) return;
    version_ = snapshot.Version;
    // The order matters: after removals the rows are a prefix of the new lines, so row i lines up
    // with lines[i] for the update, and only then is the tail appended.
    RemoveGoneRows(snapshot.Lines);
    UpdateChangedRows(snapshot.Lines);
    AppendNewRows(snapshot.Lines);
}

// Lines only leave the store or join at its end, so the rows left over are a
// prefix of the new lines in the same order.
void TLogModel::RemoveGoneRows(const std::vector<TLogLine>& lines) {
    std::unordered_set<uint64_t> present;
    for (const TLogLine& line : lines)
        present.insert(line.Id);
    // Walks from the bottom, so erasing a run never shifts rows not yet visited, and each run of
    // gone rows is one remove signal. With ids 1 2 3 4 and 2 and 3 gone, row 2 finds first 1, rows
    // 1 to 2 go, and the walk goes on at row 0.
    for (int row = static_cast<int>(lines_.size()) - 1; row >= 0; --row) {
        if (present.count(lines_[row].Id)) continue;
        int first = row;
        while (first > 0 && !present.count(lines_[first - 1].Id))
            --first;
        beginRemoveRows({}, first, row);
        lines_.erase(lines_.begin() + first, lines_.begin() + row + 1);
        endRemoveRows();
        // The loop's decrement then resumes just above the removed run.
        row = first;
    }
}

void TLogModel::UpdateChangedRows(const std::vector<TLogLine>& lines) {
    // Only rows present in both vectors are compared; lines beyond the current rows are left to
    // AppendNewRows.
    for (size_t row = 0; row < lines_.size() && row < lines.size(); ++row) {
        if (SameLook(lines_[row], lines[row])) continue;
        lines_[row] = lines[row];
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at);
    }
}

void TLogModel::AppendNewRows(const std::vector<TLogLine>& lines) {
    if (lines.size() <= lines_.size()) return;
    const int first = static_cast<int>(lines_.size());
    // The lines past the current row count are the new ones, as the kept rows are a prefix of
    // lines.
    beginInsertRows({}, first, static_cast<int>(lines.size()) - 1);
    lines_.insert(lines_.end(), lines.begin() + first, lines.end());
    endInsertRows();
}

int TLogModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant TLogModel::data(const QModelIndex& index, int role) const {
    const TLogLine* line = LineAt(index.row());
    if (!line) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return Text(LogLineText(*line));
        case Qt::ToolTipRole:
            // Path and user name come from the client: never markup.
            return Qt::convertFromPlainText(Text(LogLineText(*line)), Qt::WhiteSpacePre);
        case LineIdRole:
            // Stored as qulonglong so toULongLong in the log screen gets the full 64-bit id back.
            return QVariant::fromValue<qulonglong>(line->Id);
        case KindRole:
            return static_cast<int>(line->Kind);
        case ColourRole:
            return static_cast<int>(line->Colour);
        case TimeRole:
            return Text(line->Time);
        case ClientRole:
            return Text(line->Client);
        case StatusRole:
            return Text(line->Status);
        case PathRole:
            return Text(line->Path);
        default:
            return {};
    }
}

const TLogLine* TLogModel::LineAt(int row) const {
    if (row < 0 || row >= static_cast<int>(lines_.size())) return nullptr;
    return &lines_[row];
}

int TLogModel::RowOf(uint64_t lineId) const {
    // A linear search over the rows; -1 when no row holds the id.
    for (size_t row = 0; row < lines_.size(); ++row)
        if (lines_[row].Id == lineId) return static_cast<int>(row);
    return -1;
}

}  // namespace palvex
