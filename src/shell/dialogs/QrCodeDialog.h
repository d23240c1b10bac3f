#pragma once
// The address field's URL as a QR code, so a phone on the same network opens
// it without typing.

#include <QDialog>
#include <QImage>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace palvex {

// The QR code of text as a black-on-white image, each module scale pixels
// wide, with the quiet zone of four modules around it; a null image when
// the text does not fit into a QR code.
QImage QrCodeImage(std::string_view text, int scale);

class TQrCodeDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TQrCodeDialog(const std::string& url, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TQrCodeDialog)

    QLabel* UrlLabel = nullptr;
    QLabel* CodeLabel = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
};

class TAddressDiscovery;

// The menu item: the dialog for the URL of the address field, which is
// filled from the local address first when it is empty.
void ShowQrCodeDialog(TAddressDiscovery& address, QWidget* parent);

}  // namespace palvex
