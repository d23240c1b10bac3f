#include "shell/desktop/IpDiscovery.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <memory>

#include "app/ServerWiring.h"
#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "config/AddressUrl.h"
#include "config/HelpTopics.h"
#include "config/LocalAddresses.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/QtText.h"
#include "shell/dialogs/MessageDialogs.h"

namespace palvex {

namespace {

constexpr int kGelbAusMilliseconds = 1000;

// The port in the URL: the bound one while the server runs (it may have
// moved from the configured one), else the configured one.
int ShownPort() {
    const THttpServer& server = GlobalServer();
    return server.Active ? server.Port : GlobalSettings().Port;
}

// The field's text for an address: its URL, and the HTTPS one while it runs.
std::string UrlsOf(std::string_view address) {
    std::string urls = AddressUrl(address, ShownPort());
    if (const uint16_t httpsPort = RunningHttpsPort(); httpsPort != 0)
        urls += std::string(kUrlSeparator) + HttpsAddressUrl(address, httpsPort);
    return urls;
}

void SetFieldColour(QLineEdit& field, const QColor& colour) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, colour);
    field.setPalette(palette);
}

}  // namespace

TAddressDiscovery::TAddressDiscovery(QLineEdit& field, TWaitNotice waitNotice, THelpTopic helpTopic)
    : QObject(&field),
      field_(field),
      waitNotice_(std::move(waitNotice)),
      helpTopic_(std::move(helpTopic)) {
    gelbAus_.setObjectName(QStringLiteral("GelbAusTimer"));
    gelbAus_.setSingleShot(true);
    gelbAus_.setInterval(kGelbAusMilliseconds);
    // The field turns back to its normal background.
    connect(&gelbAus_, &QTimer::timeout, this,
            [this] { field_.setPalette(QApplication::palette(&field_)); });
}

// Yellow, selected and focused, and yellow for one second.
void TAddressDiscovery::FlashField() {
    SetFieldColour(field_, Qt::yellow);
    if (field_.focusPolicy() != Qt::NoFocus && field_.isEnabled()) {
        field_.selectAll();
        field_.setFocus();
    }
    gelbAus_.start();
}

void TAddressDiscovery::PublicAnswerArrived(bool ok, const std::string& answer,
                                            const QString& before) {
    queryRunning_ = false;
    waitNotice_(false);
    const std::string address = ok ? AddressText(answer) : std::string();
    // An answer that is no address is a failure, not an unchanged address.
    if (address.empty()) {
        ErrorBox(kIpNotFound);
        return;
    }
    ShowAddressText(address);
    SetFieldColour(field_, Qt::yellow);
    if (field_.text() == before) InfoBox(kIpUnchanged);
    FlashField();
}

bool TAddressDiscovery::ShowAddressText(std::string_view text) {
    TClientAddress address;
    if (text.find(':') != std::string_view::npos && ParseAddress(text, address) && address.IsV6()) {
        // The IP setting holds IPv4 only; an IPv6 address is shown, not kept.
        shownAddress_ = FormatAddress(address);
        field_.setText(Q(UrlsOf(shownAddress_)));
        return true;
    }
    const uint32_t ip = ParseIPv4(text);
    if (ip == 0) return false;
    SetPublicAddress(ip);
    shownAddress_ = text;
    field_.setText(Q(UrlsOf(text)));
    return true;
}

void TAddressDiscovery::ShowAddressAsUrl(uint32_t ip) {
    if (ip != 0) ShowAddressText(FormatIPv4(ip));
}

void TAddressDiscovery::FindPublicIp() {
    if (queryRunning_) return;
    helpTopic_(kHelpIp);
    const QString before = field_.text();
    queryRunning_ = true;
    waitNotice_(true);
    auto answer = std::make_shared<std::string>();
    auto ok = std::make_shared<bool>(false);
    QThread* worker =
        QThread::create([url = GlobalSettings().EchoURL, limits = echoLimits_, answer, ok] {
            *ok = InternetRequest(url, true, true, *answer, nullptr, nullptr, limits);
        });
    connect(worker, &QThread::finished, this,
            [this, answer, ok, before] { PublicAnswerArrived(*ok, *answer, before); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TAddressDiscovery::FindLanIp() {
    // A global IPv6 address is reachable without port forwarding, also where
    // the IPv4 address is shared with other homes.
    const std::string global = PickGlobalIPv6();
    ShowAddressText(global.empty() ? PickLanAddress() : global);
    FlashField();
}

std::string TAddressDiscovery::ShownUrl() const {
    const QString text = field_.text().trimmed();
    return U8(text.left(text.indexOf(Q(kUrlSeparator))));
}

std::string TAddressDiscovery::ShownHttpsUrl() const {
    const QString text = field_.text().trimmed();
    const qsizetype separator = text.indexOf(Q(kUrlSeparator));
    return separator < 0 ? std::string() : U8(text.mid(separator + Q(kUrlSeparator).size()));
}

void TAddressDiscovery::FollowHttps() {
    if (shownAddress_.empty() || (ShownHttpsUrl().empty() && RunningHttpsPort() == 0)) return;
    field_.setText(Q(UrlsOf(shownAddress_)));
}

}  // namespace palvex
