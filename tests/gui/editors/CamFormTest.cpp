// The webcam window and the main window's webcam controls with the test
// camera: the preview moves, the webcam page serves frames while capture
// runs and the offline picture after Off, and a missing camera is reported.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "capture/Capture.h"
#include "shell/editors/CamForm.h"
#include "support/EditorTest.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"
#include "webapps/WebcamPages.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// One preview period is thus 200 ms; the moving-preview check waits up to 20 times this value,
// 8000 ms.
constexpr int kPreviewWait = 400;  // two preview periods

TCamForm& Form(QWidget& dialog) {
    return static_cast<TCamForm&>(dialog);
}

// Grabs the panel as it is drawn now, so two grabs differ only when a new frame has been painted
// in between.
QImage PanelPicture(const TCamForm& form) {
    return form.capPanel->grab().toImage();
}

// "on" or "off" from the buttons; empty when they show neither state.
QString ButtonState(const TCamForm& form) {
    // The on state: On disabled and not default, Off enabled, Ok the default button and Off the
    // cancel button, so Escape presses Off.
    if (!form.OnBtn->isEnabled() && !form.OnBtn->isDefault() && form.OffBtn->isEnabled() &&
        form.OkBtn->isDefault() && form.CancelButton() == form.OffBtn)
        return QStringLiteral("on");
    // The off state: On enabled and default, Off disabled, and Ok the cancel button, so Escape
    // closes the window.
    if (form.OnBtn->isEnabled() && form.OnBtn->isDefault() && !form.OffBtn->isEnabled() &&
        !form.OkBtn->isDefault() && form.CancelButton() == form.OkBtn)
        return QStringLiteral("off");
    return {};
}

// Returns only the body of the webcam page's picture; the head is dropped.
std::string CamPicture(uint16_t port) {
    std::string head, body;
    SplitAnswer(HttpGet(port, "/*cam/image.jpg"), head, body);
    return body;
}

}  // namespace

class CamFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Chooses the test camera before the main window opens, so every slot but the missing-camera
    // one uses it.
    void initTestCase() {
        RecordDesktop();
        SetCameraChoice("test");
        port_ = FreePort();
        window_ = OpenMainWindow({"Port=" + std::to_string(port_),
                                  "Root=" + WriteWebFile("a.txt", "a"), "cfg=" + TestIniPath()});
        // The webcam check box is kept so each slot can compare it with the capture state.
        box_ = window_->findChild<QCheckBox*>(QStringLiteral("CamCheckBox"));
        QVERIFY(box_);
    }
    // StopCapture runs after the window closes because, as the first slot checks, closing the
    // window leaves capture on.
    void cleanupTestCase() {
        CloseMainWindow(window_);
        StopCapture();
    }

    // Slots run in declaration order and share capture state: this one leaves capture running,
    // which the next slot expects.
    void OnShowsAMovingPreviewAndTheWebcamPageServesFrames() {
        // CamWorked is false before any successful On and true after it.
        QVERIFY(!CamWorked());
        QVERIFY(WithDialog(
            QStringLiteral("CamForm"), [this] { ClickCamButton(); },
            [](QWidget& dialog) {
                TCamForm& form = Form(dialog);
                QCOMPARE(form.windowTitle(), QStringLiteral("Webcam"));
                QCOMPARE(form.size(), QSize(375, 333));
                QCOMPARE(form.capPanel->geometry(), QRect(28, 28, 320, 240));
                QCOMPARE(ButtonState(form), QStringLiteral("off"));
                form.OnBtn->click();
                QCOMPARE(ButtonState(form), QStringLiteral("on"));
                const QImage first = PanelPicture(form);
                // Waits up to 20 periods for the panel to change, so a preview that never repaints
                // fails here instead of hanging.
                QTRY_VERIFY_WITH_TIMEOUT(PanelPicture(form) != first, 20 * kPreviewWait);
                QVERIFY(SaveShot(form, QStringLiteral("cam-form")));
                form.OkBtn->click();
            }));
        QVERIFY(box_->isChecked());
        QVERIFY(CamWorked());
        QVERIFY(CaptureRunning());  // closing the window keeps capture on
        const std::string picture = CamPicture(port_);
        // The served body must start with the expected two bytes and must differ from the offline
        // picture, so it came from live capture.
        QVERIFY(picture.starts_with("\xFF\xD8"));
        QVERIFY(picture != MakeOfflineJpeg(false));
    }

    // Opens with capture still running from the previous slot, so the window starts in the on
    // state.
    void EscapeInTheOnStateSwitchesTheCameraOff() {
        WithDialog(
            QStringLiteral("CamForm"), [this] { ClickCamButton(); },
            [](QWidget& dialog) {
                TCamForm& form = Form(dialog);
                QCOMPARE(ButtonState(form), QStringLiteral("on"));
                // In the on state Escape presses Off, switching the camera off while the window
                // stays open.
                QTest::keyClick(&form, Qt::Key_Escape);
                QCOMPARE(ButtonState(form), QStringLiteral("off"));
                QVERIFY(form.isVisible());
                QTest::keyClick(&form, Qt::Key_Escape);  // now Ok cancels: closes
                QVERIFY(!form.isVisible());
            });
        // Turning the camera off in the window also unchecks the main window's box and stops
        // capture.
        QVERIFY(!box_->isChecked());
        QVERIFY(!CaptureRunning());
        ResetFrameCache();
        QCOMPARE(CamPicture(port_), MakeOfflineJpeg(false));
    }

    // Runs after a camera has worked, as the first slot left it; the box alone starts and stops
    // capture without opening the window.
    void CheckBoxStartsAWorkedCameraWithoutTheWindowAndStopsIt() {
        box_->click();
        QVERIFY(box_->isChecked());
        QVERIFY(CaptureRunning());
        box_->click();
        QVERIFY(!box_->isChecked());
        QVERIFY(!CaptureRunning());
    }

    // A device path that does not exist makes starting fail, first from the check box and then
    // from On in the window.
    void AMissingCameraIsReportedAndTheBoxUnchecked() {
        SetCameraChoice("/nonexistent/video9");
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        box_->click();
        QCOMPARE(seen.Text, QStringLiteral("Cam konnte nicht aktiviert werden"));
        QCOMPARE(seen.Caption, QStringLiteral("Fehler"));
        QVERIFY(!box_->isChecked());

        TSeenDialog again;
        WithDialog(
            QStringLiteral("CamForm"), [this] { ClickCamButton(); },
            [&again](QWidget& dialog) {
                TCamForm& form = Form(dialog);
                AnswerNextMessage(QStringLiteral("OK"), &again);
                form.OnBtn->click();
                // After the failed start the buttons stay in the off state.
                QCOMPARE(ButtonState(form), QStringLiteral("off"));
                form.OkBtn->click();
            });
        QCOMPARE(again.Text, QStringLiteral("Cam konnte nicht aktiviert werden"));
        QVERIFY(!box_->isChecked());
        // Restores the test camera, the choice initTestCase made.
        SetCameraChoice("test");
    }

  private:
    // Opens the webcam window by its button in the main window.
    void ClickCamButton() { window_->findChild<QPushButton*>(QStringLiteral("CamEdBtn"))->click(); }

    uint16_t port_ = 0;
    QCheckBox* box_ = nullptr;
    std::unique_ptr<TMainWindow> window_;
};

PALVEX_GUI_TEST_MAIN(CamFormTest)
#include "CamFormTest.moc"
