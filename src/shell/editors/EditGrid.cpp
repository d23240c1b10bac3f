/*
 * Adapts QTableWidget to UTF-8 std::string cells: SetCell creates a fresh item for each write,
 * Cell reads a missing item back as an empty string, and CommitEditor pulls open-editor text in
 * before a read.
 */
#include "shell/editors/EditGrid.h"

#include <QApplication>
#include <QHeaderView>

namespace palvex {

TEditGrid::TEditGrid(const QStringList& headings, int rows, QWidget* parent)
    : QTableWidget(rows, static_cast<int>(headings.size()), parent) {
    setHorizontalHeaderLabels(headings);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->hide();
    // Row height is the font height plus 6 pixels, for example 22 for a 16-pixel font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
}

std::string TEditGrid::Cell(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdString() : std::string();
}

void TEditGrid::SetCell(int row, int column, const std::string& text) {
    setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
}

void TEditGrid::Reset(int rows) {
    // clearContents deletes the items but keeps the headings; setRowCount then shrinks or grows
    // the grid.
    clearContents();
    setRowCount(rows);
}

void TEditGrid::CommitEditor() {
    // Only while a cell editor is open; the isAncestorOf check makes sure the focused editor
    // belongs to this grid and not to another one, and commitData moves its text into the cell
    // without closing it.
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* editor = QApplication::focusWidget();
    if (editor && isAncestorOf(editor)) commitData(editor);
}

}  // namespace palvex
