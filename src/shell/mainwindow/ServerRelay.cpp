#include "shell/mainwindow/ServerRelay.h"

#include <csignal>
#include <mutex>
#include <thread>

#include "server/HttpServer.h"
#include "shell/QtText.h"
#include "shell/logic/ChatNotice.h"
#include "webapps/Chat.h"

namespace palvex {

namespace {

// The relay alive, read and written inside HookLock only.
TServerRelay* g_relay = nullptr;

// OnChatMessage: on a connection thread inside HookLock. Only posts.
void RelayChatMessage(const std::string& timeText, const std::u16string& nick,
                      const std::u16string& message) {
    if (g_relay) emit g_relay->ChatMessage(Q(ChatNoticeText(timeText, nick, message)));
}

}  // namespace

TServerRelay::TServerRelay(TLogStore& store, QObject* parent)
    : QObject(parent), feed_(store, [this] { StoreChanged(); }) {
    std::lock_guard lock(HookLock);
    g_relay = this;
    OnChatMessage = RelayChatMessage;
}

TServerRelay::~TServerRelay() {
    std::lock_guard lock(HookLock);
    if (g_relay != this) return;
    g_relay = nullptr;
    OnChatMessage = nullptr;
}

// Any thread. The window's own changes show at once; a connection only
// posts, and only when nothing is posted yet.
void TServerRelay::StoreChanged() {
    // Compared by the standard id: asking Qt for the current thread would give
    // every connection thread a Qt thread object of its own.
    if (std::this_thread::get_id() == ownThread_) {
        emit LogChanged(false);
        return;
    }
    if (logPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            logPending_ = false;
            emit LogChanged(true);
        },
        Qt::QueuedConnection);
}

void TServerRelay::WatchStopSignals() {
    std::thread([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) return;
            std::lock_guard lock(HookLock);
            if (g_relay) emit g_relay->StopRequested();
        }
    }).detach();
}

}  // namespace palvex
