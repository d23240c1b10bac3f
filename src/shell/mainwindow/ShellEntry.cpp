/*
 * Runs the program with its window: sets up the Qt application and its translations, builds the
 * main window, then checks the settings. A failed InitSettings beeps, writes a bell and the
 * invalid-port line to standard error and returns 0; an unreadable ini file is reported on
 * standard error and in a box and returns 1. Otherwise stop signals are wired to closing, the
 * event loop runs, and afterwards the server and capture stop and the log buffers are flushed.
 */
#include "shell/mainwindow/ShellEntry.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "app/FrontEndTexts.h"
#include "app/ServerWiring.h"
#include "capture/Capture.h"
#include "config/Settings.h"
#include "config/UnreadableIni.h"
#include "server/LogBuffer.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/dialogs/MessageDialogs.h"
#include "shell/dialogs/QtTranslations.h"
#include "shell/logic/Translate.h"
#include "shell/mainwindow/MainWindow.h"

namespace palvex {

namespace {

void RecordSystemLanguage() {
    MLSystem().SystemLanguage = QLocale::system().name().toStdString();
    MLSystem().CodePage = "UTF-8";
}

}  // namespace

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvex"));
    LoadQtTranslations(app);
    TMainWindow window;
    if (!InitSettings()) {
        Desktop().Beep();
        std::fputs("\a", stderr);
        std::fwrite(kInvalidPortLine.data(), 1, kInvalidPortLine.size(), stderr);
        return 0;
    }
    if (!GlobalSettings().IniError.empty()) {
        std::fputs(UnreadableIniLine(GlobalSettings()).c_str(), stderr);
        ErrorBox(UnreadableIniMessage(GlobalSettings()));
        return 1;
    }
    RecordSystemLanguage();
    // SIGINT and SIGTERM (blocked in every thread) close the window without
    // questions and end every event loop, so the server stops and the chat
    // logs are written as on closing.
    QObject::connect(&window.Relay(), &TServerRelay::StopRequested, &window, [&window] {
        window.CloseWithoutQuestions();
        QCoreApplication::exit(0);
    });
    TServerRelay::WatchStopSignals();
    window.show();
    QApplication::exec();
    // Handles events still queued from closing before the server stop is awaited.
    QCoreApplication::processEvents();
    window.WaitForServerStop();
    StopConfiguredServer();
    StopCapture();
    FlushAllLogBuffers();
    return 0;
}

}  // namespace palvex
