#include "shell/logscreen/store/LogFeed.h"

#include <mutex>

#include "app/ServerWiring.h"
#include "server/HttpServer.h"
#include "server/LogBuffer.h"

namespace palvex {

namespace {

// The feed alive, read and written inside HookLock only.
TLogFeed* g_feed = nullptr;

}  // namespace

TLogFeed::TLogFeed(TLogStore& store, std::function<void()> changed) : store_(store) {
    store_.SetObserver(std::move(changed));
    store_.SetProgressHook(&Progress);
    std::lock_guard lock(HookLock);
    g_feed = this;
    OnLogWriteFailure = &Failure;
    SetRequestObserver(&Request);
}

TLogFeed::~TLogFeed() {
    {
        std::lock_guard lock(HookLock);
        if (g_feed == this) {
            g_feed = nullptr;
            OnLogWriteFailure = nullptr;
            SetRequestObserver(nullptr);
        }
    }
    // Waits for a call of `changed` under way.
    store_.SetObserver(nullptr);
}

void TLogFeed::Request(THttpServerThread& conn) {
    if (g_feed) g_feed->store_.LogRequest(conn);
}

void TLogFeed::Progress(THttpServerThread& conn) {
    if (g_feed) g_feed->store_.UpdateProgress(conn);
}

// A chat log that cannot be written: a red message line.
void TLogFeed::Failure(const std::string& message) {
    if (g_feed) g_feed->store_.LogMessage(message, TLogKind::Red);
}

}  // namespace palvex
