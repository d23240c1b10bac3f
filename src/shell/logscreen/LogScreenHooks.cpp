// The main window's entry points into the log screen.

#include "shell/logscreen/LogScreenHooks.h"

#include <QListView>
#include <QPointer>

#include "server/LogStore.h"
#include "shell/desktop/HelpBrowser.h"
#include "shell/logscreen/LogScreen.h"

namespace palvex {

namespace {

// Function-local static QPointer: it reads as null once Qt deletes the list, so Screen() then
// yields no screen.
QPointer<QListView>& LogBox() {
    static QPointer<QListView> list;
    return list;
}

// Searches the list's children for the screen; returns nullptr before CreateLogBox has run or
// after the list is gone.
TLogScreen* Screen() {
    QListView* list = LogBox();
    return list ? list->findChild<TLogScreen*>() : nullptr;
}

}  // namespace

QWidget* CreateLogBox(QWidget* parent) {
    auto* list = new QListView(parent);
    list->setObjectName(QStringLiteral("LogBox"));
    list->setAccessibleName(QStringLiteral("Log"));
    auto* screen = new TLogScreen(*list);
    screen->SetHelpTopicHandler([](std::string_view topic) { ShowHelpTopic(topic); });
    // Registered only after the screen is built, so every later Screen() lookup on this list can
    // find it.
    LogBox() = list;
    return list;
}

void LogMessage(std::string_view text, TLogKind kind) {
    GlobalLogStore().LogMessage(text, static_cast<char>(kind));
}

THook LogRequestHook() {
    return &LogRequest;
}

// With no log screen alive, tidying goes straight to the global store.
void TidyLog() {
    if (TLogScreen* screen = Screen())
        screen->TidyLog();
    else
        GlobalLogStore().Tidy();
}

void ShowSelectedLogHeaders() {
    if (TLogScreen* screen = Screen()) screen->ShowSelectedHeaders();
}

void SetLogSmallImages(bool log) {
    GlobalLogStore().SetLogSmallImages(log);
}

}  // namespace palvex
