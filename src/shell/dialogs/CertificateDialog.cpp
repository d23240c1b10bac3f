/*
 * Shows the running server's HTTPS fingerprint beside the URL a visitor would open, split over
 * lines in a fixed-width font, with a button that copies it to the clipboard.
 * ShowCertificateDialog chooses between the dialog and a message: an empty fingerprint means there
 * is no certificate to show, and WhyNoHttps then names the reason. The dialog lives on the stack
 * and runs modally through exec.
 */
#include "shell/dialogs/CertificateDialog.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FrontEndTexts.h"
#include "app/ServerWiring.h"
#include "config/AddressUrl.h"
#include "config/HelpTopics.h"
#include "config/Settings.h"
#include "shell/QtText.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = "HTTPS-Zertifikat";
constexpr std::string_view kFingerprintHeading = "SHA-256-Fingerabdruck des Zertifikats:";
constexpr std::string_view kHint =
    "Zeigt der Browser bei dieser Adresse denselben Fingerabdruck, spricht er mit diesem "
    "Server und nicht mit einem, der sich dazwischen schaltet.";
constexpr std::string_view kCopyText = "Fingerabdruck kopieren";
constexpr std::string_view kHttpsOff = "HTTPS ist aus: HttpsPort in den Einstellungen setzen.";
// Pairs per shown line: the whole fingerprint is too wide for one.
constexpr size_t kPairsPerLine = 16;

// "AB:12:..." in lines of kPairsPerLine pairs, each but the last ending in ":".
QString FingerprintLines(const std::string& fingerprint) {
    QString lines;
    // Each pair with its colon takes 3 characters, so a line holds 48. A SHA-256 fingerprint has
    // 32 pairs, 95 characters: line one is characters 0 to 47, ending in ":", line two the
    // remaining 47, with no colon at the end.
    constexpr size_t kLineChars = kPairsPerLine * 3;
    for (size_t start = 0; start < fingerprint.size(); start += kLineChars) {
        // The line break goes between lines only, never after the last.
        if (start > 0) lines += QLatin1Char('\n');
        lines += Q(std::string_view(fingerprint).substr(start, kLineChars));
    }
    return lines;
}

// Why there is no certificate to show.
std::string WhyNoHttps() {
    // The reasons are checked in order: HTTPS port unset, server stopped, then the first line of
    // the HTTPS start report; no lines at all also counts as unset.
    if (GlobalSettings().HttpsPort == 0) return std::string(kHttpsOff);
    if (!GlobalServer().Active) return std::string(kServerNotRunning);
    const std::vector<THttpsLine> lines = HttpsStartLines();
    return lines.empty() ? std::string(kHttpsOff) : lines.front().Text;
}

}  // namespace

TCertificateDialog::TCertificateDialog(const std::string& url, const std::string& fingerprint,
                                       QWidget* parent)
    : QDialog(parent) {
    SetUpEditorDialog(*this, "CertificateForm", kCaption);
    UrlLabel = new QLabel(Q(url), this);
    UrlLabel->setObjectName(QStringLiteral("UrlLabel"));
    // Plain text, so a URL is never read as markup.
    UrlLabel->setTextFormat(Qt::PlainText);
    UrlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* heading = new QLabel(Q(kFingerprintHeading), this);
    FingerprintLabel = new QLabel(FingerprintLines(fingerprint), this);
    FingerprintLabel->setObjectName(QStringLiteral("FingerprintLabel"));
    FingerprintLabel->setTextFormat(Qt::PlainText);
    FingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
    // Fixed width, so the pairs stand in columns and read off easily.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font takes the dialog's pixel size, so both match in height.
    mono.setPixelSize(font().pixelSize());
    FingerprintLabel->setFont(mono);
    // Screen readers announce the fingerprint under its heading.
    FingerprintLabel->setAccessibleName(Q(kFingerprintHeading));
    auto* hint = new QLabel(Q(kHint), this);
    hint->setWordWrap(true);
    const TShowDialogButtons buttons = MakeShowDialogButtons(*this, kHelpHttps);
    HelpBtn = buttons.Help;
    CloseBtn = buttons.Close;
    CopyBtn = new QPushButton(Q(kCopyText), this);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    // Enter keeps going to the default button instead of copying, even while this button has
    // focus.
    CopyBtn->setAutoDefault(false);
    // The copy button goes before the row's last item.
    buttons.Row->insertWidget(buttons.Row->count() - 1, CopyBtn);
    connect(CopyBtn, &QPushButton::clicked, this,
            [text = Q(fingerprint)] { QGuiApplication::clipboard()->setText(text); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(UrlLabel);
    layout->addSpacing(6);
    layout->addWidget(heading);
    layout->addWidget(FingerprintLabel);
    layout->addSpacing(6);
    layout->addWidget(hint);
    layout->addLayout(buttons.Row);
    // Must come after all widgets are added: the width is fixed at the finished layout's preferred
    // width, and the word-wrapped hint fits into it.
    setFixedWidth(sizeHint().width());
}

void ShowCertificateDialog(const TAddressDiscovery& address, QWidget* parent) {
    const std::string fingerprint = HttpsFingerprint();
    if (fingerprint.empty()) {
        InfoBox(WhyNoHttps());
        return;
    }
    std::string url = address.ShownHttpsUrl();
    // Without an HTTPS URL in the field, localhost with the running HTTPS port stands in, so the
    // dialog always shows an address.
    if (url.empty()) url = HttpsAddressUrl("localhost", RunningHttpsPort());
    TCertificateDialog dialog(url, fingerprint, parent);
    CentreOnScreen(dialog);
    dialog.exec();
}

}  // namespace palvex
