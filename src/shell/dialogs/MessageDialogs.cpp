/*
 * Builds one QMessageBox per call. The icon and the German caption come from the kind, and there
 * is one button for each flag set in buttons. After the modal run, the clicked button is mapped
 * back to its result through the same table. The owner sits in a QPointer, so DialogOwner returns
 * nullptr once that window is destroyed.
 */
#include "shell/dialogs/MessageDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "shell/dialogs/TranslateForm.h"

namespace palvex {

namespace {

QPointer<QWidget>& Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

struct TButtonInfo {
    TMsgButton Button;
    std::string_view Label;
    QMessageBox::ButtonRole Role;
    TMsgResult Result;
};

// The row order sets the order in which buttons are added. Each row ties a flag, a label, a role
// and a result together.
constexpr std::array<TButtonInfo, 8> kButtons{{
    {kBtnYes, kButtonYes, QMessageBox::YesRole, TMsgResult::Yes},
    {kBtnNo, kButtonNo, QMessageBox::NoRole, TMsgResult::No},
    {kBtnOk, kButtonOk, QMessageBox::AcceptRole, TMsgResult::Ok},
    {kBtnRetry, kButtonRetry, QMessageBox::AcceptRole, TMsgResult::Retry},
    {kBtnIgnore, kButtonIgnore, QMessageBox::AcceptRole, TMsgResult::Ignore},
    {kBtnCancel, kButtonCancel, QMessageBox::RejectRole, TMsgResult::Cancel},
    {kBtnClose, kButtonClose, QMessageBox::RejectRole, TMsgResult::Close},
    {kBtnHelp, kButtonHelp, QMessageBox::HelpRole, TMsgResult::Help},
}};

std::string_view CaptionOf(TMsgKind kind) {
    switch (kind) {
        case TMsgKind::Warning:
            return kCaptionWarning;
        case TMsgKind::Error:
            return kCaptionError;
        case TMsgKind::Information:
            return kCaptionInformation;
        case TMsgKind::Confirmation:
            return kCaptionConfirmation;
    }
    // Reached only by a value outside the enumeration.
    return kCaptionInformation;
}

QMessageBox::Icon IconOf(TMsgKind kind) {
    switch (kind) {
        case TMsgKind::Warning:
            return QMessageBox::Warning;
        case TMsgKind::Error:
            return QMessageBox::Critical;
        case TMsgKind::Information:
            return QMessageBox::Information;
        case TMsgKind::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::Information;
}

}  // namespace

void SetDialogOwner(QWidget* owner) {
    Owner() = owner;
}

QWidget* DialogOwner() {
    return Owner().data();
}

QString DisplayText(std::string_view text) {
    QString result = Q(text);
    // CR LF is replaced first, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    return result;
}

TMsgResult ShowMessageDialog(std::string_view text, TMsgKind kind, unsigned buttons,
                             TMsgPlacement placement) {
    QWidget* parent = placement == TMsgPlacement::OnMainWindow ? DialogOwner() : nullptr;
    QMessageBox box(IconOf(kind), Q(CaptionOf(kind)), DisplayText(text), QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("MessageDialog"));
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleName(Q(CaptionOf(kind)));
    box.setAccessibleDescription(DisplayText(text));
    // Holds the button made for each table row, or nullptr for a row not offered.
    std::array<QAbstractButton*, kButtons.size()> made{};
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (!(buttons & kButtons[i].Button)) continue;
        made[i] = box.addButton(Q(kButtons[i].Label), kButtons[i].Role);
        // The object name is the label without its accelerator: "&Ja" gives "JaBtn".
        made[i]->setObjectName(Q(kButtons[i].Label).remove(QChar('&')) + QStringLiteral("Btn"));
    }
    // Translated after the buttons exist, so their labels are included.
    TranslateForm(box);
    box.exec();
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (made[i] && box.clickedButton() == made[i]) return kButtons[i].Result;
    // When no offered button was clicked, such as on closing the window, the result is Cancel if
    // Cancel was offered, else None.
    return (buttons & kBtnCancel) ? TMsgResult::Cancel : TMsgResult::None;
}

void InfoBox(std::string_view text) {
    ShowMessageDialog(text, TMsgKind::Information, kBtnOk);
}

void ErrorBox(std::string_view text) {
    ShowMessageDialog(text, TMsgKind::Error, kBtnOk);
}

TMsgResult ConfirmBox(std::string_view text) {
    return ShowMessageDialog(text, TMsgKind::Confirmation, kBtnYes | kBtnNo);
}

}  // namespace palvex
