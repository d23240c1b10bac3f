/*
 * Renders text as a QR code with libqrencode and shows the address field's URL in a modal dialog:
 * the URL as selectable text, the code image, a hint, and Help and Close buttons. ShowQrCodeDialog
 * tries the local address when none is shown. It encodes the URL once at one pixel per module
 * before building the dialog, so a URL too long for a code gives an error instead of an empty
 * picture.
 */
#include "shell/dialogs/QrCodeDialog.h"

#include <qrencode.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "config/HelpTopics.h"
#include "shell/QtText.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = "QR-Code";
constexpr std::string_view kHint =
    "Mit der Kamera des Telefons scannen: Das Telefon öffnet die Adresse, wenn es im selben Netz "
    "ist (oder die Adresse aus dem Internet erreichbar ist).";
constexpr std::string_view kNoAddress =
    "Es ist noch keine Adresse bekannt. Bitte zuerst „IP ermitteln“ oder „lokale IP suchen“ "
    "wählen.";
constexpr std::string_view kTooLong = "Die Adresse ist zu lang für einen QR-Code.";
constexpr int kQuietModules = 4;
constexpr int kModulePixels = 6;

}  // namespace

QImage QrCodeImage(std::string_view text, int scale) {
    // A copy, because the encoder needs a NUL-terminated string and a string_view need not be one.
    const std::string terminated(text);
    // Medium error correction: a phone reads it from a screen at an angle.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    // Version 0 lets the encoder pick the smallest size that fits, in 8-bit mode and
    // case-sensitive, and the unique_ptr frees the code on every return. A null code ends with a
    // null image, as does a scale below 1.
    if (!code || scale < 1) return {};
    // For a 25-module code at scale 6: 25 + 8 = 33 modules, which makes a 198-pixel square.
    const int modules = code->width + 2 * kQuietModules;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            if (!(code->data[y * code->width + x] & 1)) continue;  // bit 0: dark module
            // Each dark module becomes a scale-by-scale black block, shifted by the quiet zone.
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    image.setPixel((x + kQuietModules) * scale + dx,
                                   (y + kQuietModules) * scale + dy, qRgb(0, 0, 0));
        }
    return image;
}

TQrCodeDialog::TQrCodeDialog(const std::string& url, QWidget* parent) : QDialog(parent) {
    SetUpEditorDialog(*this, "QrCodeForm", kCaption);
    UrlLabel = new QLabel(Q(url), this);
    UrlLabel->setObjectName(QStringLiteral("UrlLabel"));
    UrlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    UrlLabel->setAlignment(Qt::AlignCenter);
    CodeLabel = new QLabel(this);
    CodeLabel->setObjectName(QStringLiteral("CodeLabel"));
    CodeLabel->setAlignment(Qt::AlignCenter);
    CodeLabel->setPixmap(QPixmap::fromImage(QrCodeImage(url, kModulePixels)));
    auto* hint = new QLabel(Q(kHint), this);
    hint->setWordWrap(true);
    const TShowDialogButtons buttons = MakeShowDialogButtons(*this, kHelpQrCode);
    HelpBtn = buttons.Help;
    CloseBtn = buttons.Close;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(UrlLabel);
    layout->addWidget(CodeLabel);
    layout->addWidget(hint);
    layout->addLayout(buttons.Row);
    setFixedWidth(sizeHint().width());
}

void ShowQrCodeDialog(TAddressDiscovery& address, QWidget* parent) {
    if (address.ShownUrl().empty()) address.FindLanIp();
    const std::string url = address.ShownUrl();
    if (url.empty()) {
        InfoBox(kNoAddress);
        return;
    }
    if (QrCodeImage(url, 1).isNull()) {
        ErrorBox(kTooLong);
        return;
    }
    TQrCodeDialog dialog(url, parent);
    CentreOnScreen(dialog);
    dialog.exec();
}

}  // namespace palvex
