#pragma once
// The HTTPS certificate's fingerprint, for the owner to read out or send to
// a visitor, who compares it with what the browser shows before trusting a
// self-signed certificate.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace palvex {

class TAddressDiscovery;

class TCertificateDialog : public QDialog {
    Q_OBJECT
  public:
    // fingerprint: "AB:12:..." as the server gives it.
    TCertificateDialog(const std::string& url, const std::string& fingerprint,
                       QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TCertificateDialog)

    QLabel* UrlLabel = nullptr;
    QLabel* FingerprintLabel = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CopyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
};

// The menu item: the dialog for the running server's certificate, with the
// HTTPS URL of the address field (of localhost while the field shows none);
// one message instead while HTTPS does not run, saying why.
void ShowCertificateDialog(const TAddressDiscovery& address, QWidget* parent);

}  // namespace palvex
