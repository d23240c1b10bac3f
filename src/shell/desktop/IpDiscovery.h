#pragma once
// The address under which others reach the server, shown as URL in the
// main window's IPEd: from the echo service (on a worker thread, the window
// stays responsive behind the wait notice) or from the host's own interfaces.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/InternetRequest.h"

class QLineEdit;

namespace palvex {

inline constexpr std::string_view kOnlineCheckWait = "Online-Check, bitte warten ...";
inline constexpr std::string_view kIpNotFound = "Die IP-Adresse konnte nicht ermittelt werden.";
inline constexpr std::string_view kIpUnchanged = "Die IP hatte sich nicht verändert.";
// Between the plain and the HTTPS URL in the field.
inline constexpr std::string_view kUrlSeparator = " oder ";

class TAddressDiscovery : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAddressDiscovery)

  public:
    // Shows the wait notice (true) or hides it (false).
    using TWaitNotice = std::function<void(bool)>;
    using THelpTopic = std::function<void(std::string_view)>;

    // Lives as a child of field, the field the address shows in.
    TAddressDiscovery(QLineEdit& field, TWaitNotice waitNotice, THelpTopic helpTopic);

    // Shows a dotted address (leading zeros kept) as URL with the port the
    // server is reached on, and stores it as the IP setting; false, with
    // nothing changed, when the text is no address. While HTTPS runs, its URL
    // follows: "http://203.0.113.7:8080/ oder https://203.0.113.7:8443/".
    bool ShowAddressText(std::string_view text);
    // Shows a packed address (not 0) as URL.
    void ShowAddressAsUrl(uint32_t ip);
    // "Internet-IP ermitteln" and "lokale IP suchen (nur für LAN)".
    void FindPublicIp();
    void FindLanIp();
    // The plain URL the field shows; empty when it shows none.
    std::string ShownUrl() const;
    // The HTTPS URL beside it; empty when the field shows none.
    std::string ShownHttpsUrl() const;
    // The server started or stopped: the shown address gets the HTTPS URL
    // of the running server, or loses one that no longer runs. Without HTTPS
    // before or now the field stays as it is.
    void FollowHttps();
    // True while an echo request runs.
    bool QueryRunning() const { return queryRunning_; }
    // Time-outs of the echo request (tests shorten them).
    void SetEchoLimits(const TInternetLimits& limits) { echoLimits_ = limits; }

  private:
    void FlashField();
    void PublicAnswerArrived(bool ok, const std::string& answer, const QString& before);

    QLineEdit& field_;
    TWaitNotice waitNotice_;
    THelpTopic helpTopic_;
    // GelbAusTimer: how long the field stays yellow.
    QTimer gelbAus_;
    // The address the field shows, as the URLs were made from it.
    std::string shownAddress_;
    bool queryRunning_ = false;
    TInternetLimits echoLimits_;
};

}  // namespace palvex
