/*
 * Runs the webcam window: a timer repaints the newest captured frame into a black panel, and On
 * and Off start and stop capture while switching which button is the default and which one Escape
 * clicks. ShowCamDialog chooses the starting button state from whether capture already runs,
 * brackets the modal run with StartPreview and StopPreview, and afterwards sets gCamWorked from
 * FrameCounter. CamCheckBoxClicked reads that flag: once a frame has been seen, checking the box
 * starts capture directly, otherwise it opens the window first. The command-line camera switch is
 * applied at most once, before the first start attempt.
 */
#include "shell/editors/CamForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "capture/Capture.h"
#include "capture/PreviewTimer.h"
#include "config/CommandLine.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/editors/EditorDialog.h"

namespace palvex {

namespace {

constexpr std::string_view kCaption = "Webcam";
constexpr int kWidth = 375;
constexpr int kHeight = 333;
constexpr QRect kPanelPlace{28, 28, 320, 240};
constexpr int kButtonTop = 288;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 27;
constexpr int kButtonGap = 25;
constexpr std::string_view kCamFailed = "Cam konnte nicht aktiviert werden";

// Written only by ShowCamDialog after each run, so a later run without frames clears it again.
bool gCamWorked = false;

// The newest frame as an image: copied while the frame is locked, so the
// frame store never waits for scaling or painting.
QImage CopyLatestFrame() {
    // Between LockLatestFrame and UnlockFrame the frame is held; the QImage built from Row(0) does
    // not own those bytes, so copy() must run before the unlock, or the returned image would point
    // into the frame's buffer after the lock is released.
    const TBitmap* frame = LockLatestFrame();
    // No frame yet gives a null image, which PaintFrame turns into a cleared panel.
    if (!frame) return {};
    // Three bytes per pixel in blue-green-red order, with rows Stride() bytes apart, which can be
    // more than Width() times 3.
    const QImage image = QImage(frame->Row(0), frame->Width(), frame->Height(),
                                static_cast<qsizetype>(frame->Stride()), QImage::Format_BGR888)
                             .copy();
    UnlockFrame();
    return image;
}

// The switch -camera=<device|test[:format]> names the camera, once.
void TakeCameraSwitch() {
    // Static flag: the switch is looked up on the first call only, so later starts from the window
    // or the check box keep whatever camera choice is then in effect.
    static bool taken = false;
    if (taken) return;
    taken = true;
    const TSwitch camera = FindSwitch("camera");
    // An Index of 0 is taken as the switch being absent, and the camera choice is left unchanged.
    if (camera.Index != 0) SetCameraChoice(camera.Value);
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, std::string_view hint,
                    int column) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(Q(hint));
    // x = 28 + column * 115, so On sits at 28, Off at 143 and Ok at 258; Ok then ends at 348, the
    // right edge of the 320-pixel panel.
    button->setGeometry(kPanelPlace.left() + column * (kButtonWidth + kButtonGap), kButtonTop,
                        kButtonWidth, kButtonHeight);
    return button;
}

}  // namespace

TCamForm::TCamForm(QWidget* parent) : QDialog(parent) {
    SetUpEditorDialog(*this, "CamForm", kCaption);
    CreateControls();
    setFixedSize(kWidth, kHeight);
    // The timer belongs to the dialog and fires whether or not capture runs; PaintFrame clears the
    // panel when there is no frame.
    previewTimer_ = new QTimer(this);
    previewTimer_->setInterval(kPreviewInterval);
    connect(previewTimer_, &QTimer::timeout, this, &TCamForm::PaintFrame);
    previewTimer_->start();
}

void TCamForm::CreateControls() {
    capPanel = new QLabel(this);
    capPanel->setObjectName(QStringLiteral("capPanel"));
    capPanel->setGeometry(kPanelPlace);
    capPanel->setAlignment(Qt::AlignCenter);
    capPanel->setStyleSheet(QStringLiteral("background: black"));
    OnBtn = Button(this, "OnBtn", "On", "Webcam abfragen", 0);
    OffBtn = Button(this, "OffBtn", "Off", "Webcam abschalten", 1);
    OkBtn = Button(this, "OkBtn", "Ok", "übernehmen", 2);
    MakeBold(*OkBtn);
    connect(OnBtn, &QPushButton::clicked, this, &TCamForm::OnBtnClick);
    connect(OffBtn, &QPushButton::clicked, this, &TCamForm::OffBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TCamForm::SetOnState() {
    OnBtn->setEnabled(false);
    OnBtn->setDefault(false);
    OffBtn->setEnabled(true);
    OkBtn->setEnabled(true);
    OkBtn->setDefault(true);
    // While capture runs, Escape clicks Off, so it stops capture instead of closing the window.
    cancel_ = OffBtn;
}

void TCamForm::SetOffState() {
    OffBtn->setEnabled(false);
    OnBtn->setEnabled(true);
    OnBtn->setDefault(true);
    OkBtn->setDefault(false);
    // With capture stopped, Escape clicks Ok, which accepts and closes.
    cancel_ = OkBtn;
}

void TCamForm::PaintFrame() {
    const QImage frame = CopyLatestFrame();
    if (frame.isNull()) {
        capPanel->clear();
        return;
    }
    // contentsRect excludes the label's frame; with KeepAspectRatio a 640x480 frame fills the
    // 320x240 panel, while a 640x360 frame becomes 320x180 and sits centred because of the label's
    // alignment.
    const QSize room = capPanel->contentsRect().size();
    capPanel->setPixmap(
        QPixmap::fromImage(frame.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCamForm::OnBtnClick() {
    // On is disabled and cancel_ is cleared before processEvents, so the repaint shows the pending
    // start and neither a queued click on On nor an Escape can act while capture starts.
    OnBtn->setEnabled(false);
    cancel_ = nullptr;
    QCoreApplication::processEvents();
    TakeCameraSwitch();
    // On failure the message comes first, then the off state enables On again and makes Ok the
    // Escape button.
    if (!StartCapture()) {
        ErrorBox(kCamFailed);
        SetOffState();
        return;
    }
    StartPreview();
    SetOnState();
}

void TCamForm::OffBtnClick() {
    OffBtn->setEnabled(false);
    StopCapture();
    SetOffState();
    // Repaints at once instead of waiting for the next timer tick.
    PaintFrame();
}

// Escape clicks the cancel button of the state; the close button only closes.
void TCamForm::keyPressEvent(QKeyEvent* event) {
    // Returning without calling the base class stops QDialog's own Escape handling from closing
    // the window, also when no cancel button is set or it is disabled.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancel_ && cancel_->isEnabled()) cancel_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CamWorked() {
    return gCamWorked;
}

bool ShowCamDialog(QWidget* parent) {
    // The form lives only for this one modal run.
    TCamForm form(parent);
    if (CaptureRunning())
        form.SetOnState();
    else
        form.SetOffState();
    // PaintFrame before exec makes the first picture appear without waiting for the timer;
    // StopPreview after exec ends the preview, while capture itself is left running.
    StartPreview();
    form.PaintFrame();
    CentreOnScreen(form);
    form.exec();
    StopPreview();
    // Recomputed after every run from FrameCounter being above zero.
    gCamWorked = FrameCounter > 0;
    // The result follows capture, not how the window was closed.
    return CaptureRunning();
}

void CamCheckBoxClicked(QCheckBox& box) {
    // Unchecking always stops capture; checking tries to start it.
    if (!box.isChecked()) {
        StopCapture();
        return;
    }
    TakeCameraSwitch();
    if (gCamWorked) {
        if (!StartCapture()) ErrorBox(kCamFailed);
    } else {
        ShowCamDialog(box.window());
    }
    // The box is set to whether capture actually runs, so a failed start or a window closed with
    // capture off unchecks it again.
    box.setChecked(CaptureRunning());
}

void CamEdBtnClicked(QCheckBox& box) {
    // The box follows whatever capture state the window leaves behind.
    box.setChecked(ShowCamDialog(box.window()));
}

}  // namespace palvex
