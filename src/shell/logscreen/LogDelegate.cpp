/*
 * Paints each log row itself: a background by the row's kind, then the time, and for request lines
 * the client, the status in its colour and the path. Columns start at fixed widths measured once
 * in the constructor, so they line up across rows whatever their text. Message lines of kind Green
 * or Red draw their path text straight after the time. Every row reports the same size,
 * kScrollWidth by kLineHeight, which sets how far the list scrolls sideways.
 */
#include "shell/logscreen/LogDelegate.h"

#include <QFontMetrics>
#include <QPainter>

#include "shell/logscreen/LogModel.h"

namespace palvex {

namespace {

// Widths of the columns: the widest text each can hold and a little air.
constexpr const char* kTimeProbe = "99-99 99:99:99xXX";
constexpr const char* kClientProbe = "999.999.999.999xXX";
constexpr const char* kStatusProbe = "999 %xX";

}  // namespace

TLogDelegate::TLogDelegate(const QFont& font, QObject* parent) : QStyledItemDelegate(parent) {
    const QFontMetrics metrics(font);
    // Measured from the font passed in, while paint draws with option.font, so the columns fit
    // only while the two fonts match.
    timeWidth_ = metrics.horizontalAdvance(kTimeProbe);
    clientWidth_ = metrics.horizontalAdvance(kClientProbe);
    statusWidth_ = metrics.horizontalAdvance(kStatusProbe);
}

QColor TLogDelegate::Background(TLogKind kind) {
    switch (kind) {
        case TLogKind::Green:
            return {224, 255, 224};
        case TLogKind::Red:
            return {255, 224, 224};
        case TLogKind::Kept:
            return {255, 255, 208};
        case TLogKind::Request:
            // Request lines and any value outside the enum fall through to white.
            break;
    }
    return Qt::white;
}

QColor TLogDelegate::StatusColour(TStatusColour colour) {
    switch (colour) {
        case TStatusColour::Blue:
            return {0, 0, 255};
        case TStatusColour::Grey:
            return {128, 128, 128};
        case TStatusColour::DarkRed:
            return {160, 0, 0};
        case TStatusColour::Black:
            break;
    }
    return Qt::black;
}

void TLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    // save and restore bracket the pen and font changes; both return paths restore.
    painter->save();
    painter->fillRect(
        option.rect,
        selected ? SelectedBackground()
                 : Background(static_cast<TLogKind>(index.data(TLogModel::KindRole).toInt())));
    painter->setFont(option.font);
    // On a selected row all text is white, the status included, over SelectedBackground.
    const QColor text = selected ? QColor(Qt::white) : QColor(Qt::black);
    // Inset only at the top and left; the right edge stays, so the last column's text may run to
    // the row's end.
    QRect cell = option.rect.adjusted(kInset, kInset, 0, 0);
    const auto draw = [&](int role, const QColor& colour, int width) {
        painter->setPen(colour);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(role).toString());
        // The step is the column width, not the text's width; width 0 for the path, the last
        // column, leaves the cell as it is.
        cell.setLeft(cell.left() + width);
    };
    draw(TLogModel::TimeRole, text, timeWidth_);
    // A message has neither client nor status: its text follows the time,
    // so that it fits a list no wider than the window's default.
    const auto kind = static_cast<TLogKind>(index.data(TLogModel::KindRole).toInt());
    if (kind == TLogKind::Green || kind == TLogKind::Red) {
        draw(TLogModel::PathRole, text, 0);
        painter->restore();
        return;
    }
    // DrawClient does not move the cell, so the client column's step is added here.
    DrawClient(*painter, cell, index.data(TLogModel::ClientRole).toString(), text);
    cell.setLeft(cell.left() + clientWidth_);
    draw(TLogModel::StatusRole,
         selected
             ? text
             : StatusColour(static_cast<TStatusColour>(index.data(TLogModel::ColourRole).toInt())),
         statusWidth_);
    draw(TLogModel::PathRole, text, 0);
    painter->restore();
}

// An IPv6 address is wider than the column: its middle gives way, so both
// the network and the host part stay readable.
void TLogDelegate::DrawClient(QPainter& painter, const QRect& cell, QString client,
                              const QColor& colour) const {
    // The room is the column less the air "xX", so an elided address keeps a gap before the
    // status: with a 120-pixel column and "xX" 14 pixels wide, the address is shortened in its
    // middle to 106 pixels.
    const int room = clientWidth_ - painter.fontMetrics().horizontalAdvance(QStringLiteral("xX"));
    // Only text with a colon is shortened; an IPv4 address is drawn as it is, as the probe gives
    // it room.
    if (client.contains(QLatin1Char(':')))
        client = painter.fontMetrics().elidedText(client, Qt::ElideMiddle, room);
    painter.setPen(colour);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, client);
}

QSize TLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // One fixed size for every row, whatever its text.
    return {kScrollWidth, kLineHeight};
}

}  // namespace palvex
