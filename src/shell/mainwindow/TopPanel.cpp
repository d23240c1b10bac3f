/*
 * Builds the window's fixed-height top strip: four caption rows with a field each, two checkbox
 * groups on the port row, and a homepage link. The constructor creates every widget and places
 * everything that does not depend on width; each resize then recomputes the right-hand row
 * buttons, the field widths and the link position through LayoutToWidth. Decoration mode hides the
 * caption labels, paints a striped tile pattern with the captions drawn as text in their place,
 * and enables shortcuts that stand in for the labels' mnemonics. A left click on the link is
 * caught by an event filter and emitted as HomepageClicked.
 */
#include "shell/mainwindow/TopPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

#include "shell/dialogs/MessageDialogs.h"

namespace palvex {

namespace {

// A leading & marks the mnemonic; the label shows it underlined, and WithoutFirstAmpersand strips
// it where plain text is needed.
constexpr std::string_view kPortLabelText = "&Port";
constexpr std::string_view kStartPortBtnText = "neuen Port starten";
constexpr std::string_view kRootLabelText = "&Root";
constexpr std::string_view kSelRootBtnText = "Ordner wählen";
constexpr std::string_view kIpLabelText = "&IP:Port als URL";
constexpr std::string_view kFindIPBtnText = "IP ermitteln";
constexpr std::string_view kFindIPBtnHint = "Internet-IP ermitteln";
constexpr std::string_view kChatLabelText = "Chat-Nachricht";
constexpr std::string_view kCallChatBtnText = "Chat aufrufen";
constexpr std::string_view kListingLabelText = "Directory-Listing";
constexpr std::string_view kCamLabelText = "Webcam";
constexpr std::string_view kEditButtonText = "#";
constexpr std::string_view kHomepageLinkText = "Palvex im Web";

// Geometry of the rows (pixels).
constexpr int kMargin = 12;
// Fields start here; labels run from kMargin to kFieldLeft - kGap, that is 12 to 130.
constexpr int kFieldLeft = 136;
constexpr int kFirstRowTop = 30;
constexpr int kRowStep = 32;
constexpr int kRowHeight = 24;
constexpr int kPortEdWidth = 61;
constexpr int kGap = 6;
constexpr int kGroupGap = 20;
constexpr int kCheckWidth = 20;
constexpr int kEditButtonWidth = 24;
constexpr int kLinkTop = 6;
// FormResize: the link ends this far from the right; a column is kept free
// beside it; the row buttons keep this gap.
constexpr int kRightMargin = 20;
constexpr int kReservedColumn = 21;
constexpr int kButtonGap = 4;
constexpr int kFieldGap = 6;
// The decoration tile.
constexpr int kTileSize = 88;
constexpr int kTileStripe = 11;

// Row 0 is the port row; e.g. row 3 starts at 30 + 3 * 32 = 126.
int RowTop(int row) {
    return kFirstRowTop + row * kRowStep;
}

// Only the first & is removed, so "&Root" becomes "Root".
QString WithoutFirstAmpersand(QString text) {
    const qsizetype amp = text.indexOf(QChar('&'));
    if (amp >= 0) text.remove(amp, 1);
    return text;
}

}  // namespace

// The tile is painted once here and reused by every paint. The widgets must exist before
// PlaceFixedControls positions them.
TTopPanel::TTopPanel(QWidget* parent) : QWidget(parent), tile_(DecorationTile()) {
    setObjectName(QStringLiteral("TopPanel"));
    setFixedHeight(kTopPanelHeight);
    setAutoFillBackground(true);
    CreateRows();
    CreateSwitches();
    PlaceFixedControls();
}

void TTopPanel::CreateRows() {
    // Label and Field are references to the member pointers, so the loop below assigns PortLabel,
    // PortEd and the rest.
    struct TRow {
        QLabel*& Label;
        const char* LabelName;
        std::string_view Caption;
        QLineEdit*& Field;
        const char* FieldName;
    };
    const TRow rows[] = {
        {PortLabel, "PortLabel", kPortLabelText, PortEd, "PortEd"},
        {RootLabel, "RootLabel", kRootLabelText, RootEd, "RootEd"},
        {IpLabel, "IpLabel", kIpLabelText, IPEd, "IPEd"},
        {ChatLabel, "ChatLabel", kChatLabelText, ChatEd, "ChatEd"},
    };
    for (const TRow& row : rows) {
        row.Label = new QLabel(Q(row.Caption), this);
        row.Label->setObjectName(QLatin1String(row.LabelName));
        row.Label->setTextFormat(Qt::PlainText);
        row.Field = new QLineEdit(this);
        row.Field->setObjectName(QLatin1String(row.FieldName));
        row.Field->setAccessibleName(WithoutFirstAmpersand(Q(row.Caption)));
        // The buddy lets the label's mnemonic focus the field while the label is visible.
        row.Label->setBuddy(row.Field);
        AddCaptionKey(row.Caption, *row.Field);
    }
    RootEd->setReadOnly(true);
    IPEd->setReadOnly(true);
    ChatEd->setReadOnly(true);
    auto button = [this](QPushButton*& target, const char* name, std::string_view caption) {
        target = new QPushButton(Q(caption), this);
        target->setObjectName(QLatin1String(name));
        target->setAutoDefault(false);
    };
    button(startPortBtn, "startPortBtn", kStartPortBtnText);
    button(SelRootBtn, "SelRootBtn", kSelRootBtnText);
    button(FindIPBtn, "FindIPBtn", kFindIPBtnText);
    button(callChatBtn, "callChatBtn", kCallChatBtnText);
    startPortBtn->setEnabled(false);
    FindIPBtn->setToolTip(Q(kFindIPBtnHint));
}

// A hidden label's mnemonic is dead; while the decoration hides the captions
// a shortcut of the panel's own moves to the field instead.
void TTopPanel::AddCaptionKey(std::string_view caption, QLineEdit& field) {
    // E.g. "&Port" yields Alt+P; "Chat-Nachricht" has no & and gets no shortcut.
    const QKeySequence key = QKeySequence::mnemonic(Q(caption));
    if (key.isEmpty()) return;
    auto* shortcut = new QShortcut(key, this);
    // Off while the labels are visible; SetDecorationOn enables it exactly when it hides them, so
    // only one of mnemonic and shortcut is live.
    shortcut->setEnabled(false);
    connect(shortcut, &QShortcut::activated, &field,
            [&field] { field.setFocus(Qt::ShortcutFocusReason); });
    captionKeys_ << shortcut;
}

void TTopPanel::CreateSwitches() {
    auto group = [this](QCheckBox*& box, const char* boxName, QLabel*& label, const char* labelName,
                        std::string_view caption, QPushButton*& edit, const char* editName) {
        box = new QCheckBox(this);
        box->setObjectName(QLatin1String(boxName));
        box->setAccessibleName(Q(caption));
        label = new QLabel(Q(caption), this);
        label->setObjectName(QLatin1String(labelName));
        label->setTextFormat(Qt::PlainText);
        edit = new QPushButton(Q(kEditButtonText), this);
        edit->setObjectName(QLatin1String(editName));
        // E.g. "Webcam #", so the two # buttons differ for screen readers.
        edit->setAccessibleName(Q(caption) + QStringLiteral(" ") + Q(kEditButtonText));
        edit->setAutoDefault(false);
    };
    group(ListingCheckBox, "ListingCheckBox", ListingLabel, "ListingLabel", kListingLabelText,
          ListingEdBtn, "ListingEdBtn");
    group(CamCheckBox, "CamCheckBox", CamLabel, "CamLabel", kCamLabelText, CamEdBtn, "CamEdBtn");
    ListingCheckBox->setChecked(true);
    MorviNewsLabel = new QLabel(Q(kHomepageLinkText), this);
    MorviNewsLabel->setObjectName(QStringLiteral("MorviNewsLabel"));
    MorviNewsLabel->setTextFormat(Qt::PlainText);
    QFont linkFont = MorviNewsLabel->font();
    linkFont.setUnderline(true);
    MorviNewsLabel->setFont(linkFont);
    QPalette linkPalette = MorviNewsLabel->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    MorviNewsLabel->setPalette(linkPalette);
    MorviNewsLabel->setCursor(Qt::PointingHandCursor);
    // A label has no click signal; eventFilter turns a left release into HomepageClicked.
    MorviNewsLabel->installEventFilter(this);
}

void TTopPanel::PlaceFixedControls() {
    // Only the first four caption labels belong to rows; ListingLabel and CamLabel are placed with
    // their groups below.
    for (int row = 0; row < 4; ++row) {
        QLabel* label = CaptionLabels()[row];
        label->setGeometry(kMargin, RowTop(row), kFieldLeft - kMargin - kGap, kRowHeight);
    }
    PortEd->setGeometry(kFieldLeft, RowTop(0), kPortEdWidth, kRowHeight);
    // Example: x = 136 + 61 + 6 = 203; after the port button, each group takes 20 for the box, the
    // label's hint width, 4, then 24 for # and 20 before the next.
    int x = kFieldLeft + kPortEdWidth + kGap;
    startPortBtn->setGeometry(x, RowTop(0), startPortBtn->sizeHint().width(), kRowHeight);
    x += startPortBtn->width() + kGroupGap;
    for (auto [box, label, edit] : {std::tuple{ListingCheckBox, ListingLabel, ListingEdBtn},
                                    std::tuple{CamCheckBox, CamLabel, CamEdBtn}}) {
        box->setGeometry(x, RowTop(0), kCheckWidth, kRowHeight);
        x += kCheckWidth;
        label->setGeometry(x, RowTop(0), label->sizeHint().width(), kRowHeight);
        x += label->width() + kButtonGap;
        edit->setGeometry(x, RowTop(0), kEditButtonWidth, kRowHeight);
        x += kEditButtonWidth + kGroupGap;
    }
    // Only sized here; LayoutToWidth moves it to the right edge.
    MorviNewsLabel->resize(MorviNewsLabel->sizeHint());
}

QList<QLabel*> TTopPanel::CaptionLabels() const {
    return {PortLabel, RootLabel, IpLabel, ChatLabel, ListingLabel, CamLabel};
}

// Works leftwards from the right edge. Example: width 800 puts the link's right edge at 780, skips
// the 21-pixel column to 759, and with a widest button hint of 100 places the buttons at 655; the
// root, IP and chat fields then run from 136 with width 655 - 6 - 136 = 513. All three buttons
// share the widest hint; a panel too narrow gives the fields width 0.
void TTopPanel::LayoutToWidth(int width) {
    int x = width - kRightMargin;
    MorviNewsLabel->move(x - MorviNewsLabel->width(), kLinkTop);
    x -= kReservedColumn;
    const int buttonWidth = std::max({SelRootBtn->sizeHint().width(), FindIPBtn->sizeHint().width(),
                                      callChatBtn->sizeHint().width()});
    x -= buttonWidth + kButtonGap;
    int row = 1;
    for (auto [field, button] : {std::pair{RootEd, SelRootBtn}, std::pair{IPEd, FindIPBtn},
                                 std::pair{ChatEd, callChatBtn}}) {
        button->setGeometry(x, RowTop(row), buttonWidth, kRowHeight);
        field->setGeometry(kFieldLeft, RowTop(row), std::max(0, x - kFieldGap - kFieldLeft),
                           kRowHeight);
        ++row;
    }
}

void TTopPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutToWidth(width());
}

void TTopPanel::SetDecorationOn(bool on) {
    decorationOn_ = on;
    for (QLabel* label : CaptionLabels())
        label->setVisible(!on);
    for (QShortcut* key : captionKeys_)
        key->setEnabled(on);
    update();
}

QPixmap TTopPanel::DecorationTile() {
    QPixmap tile(kTileSize, kTileSize);
    tile.fill(QColor(234, 240, 250));
    QPainter painter(&tile);
    painter.setPen(QPen(QColor(214, 224, 242), 2));
    // Diagonal stripes 11 pixels apart; starting at -88 lets lines that enter from the left still
    // cross the tile, 16 lines in all.
    for (int d = -kTileSize; d < kTileSize; d += kTileStripe)
        painter.drawLine(d, kTileSize, d + kTileSize, 0);
    return tile;
}

void TTopPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!decorationOn_) return;
    QPainter painter(this);
    PaintDecoration(painter, event->rect());
}

void TTopPanel::PaintDecoration(QPainter& painter, const QRect& clip) {
    // Tiles always start at the panel origin, whatever the clip's left and top, so the pattern
    // stays aligned. Example: a clip ending at x 799 gives 799 / 88 + 1 = 10 columns, reaching
    // 880.
    const int columns = clip.right() / tile_.width() + 1;
    const int rows = clip.bottom() / tile_.height() + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            painter.drawPixmap(c * tile_.width(), r * tile_.height(), tile_);
    painter.setFont(font());
    painter.setPen(Qt::black);
    // Captions are drawn where the hidden labels sit, without their &.
    for (QLabel* label : CaptionLabels())
        painter.drawText(label->geometry(), Qt::AlignLeft | Qt::AlignVCenter,
                         WithoutFirstAmpersand(label->text()));
    painter.setFont(MorviNewsLabel->font());
    painter.setPen(Qt::blue);
    painter.drawText(MorviNewsLabel->geometry(), Qt::AlignLeft | Qt::AlignVCenter,
                     MorviNewsLabel->text());
    painter.setFont(font());
    painter.setPen(Qt::black);
}

bool TTopPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only a left button release on the link is consumed; everything else goes on to QWidget.
    if (watched == MorviNewsLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit HomepageClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace palvex
