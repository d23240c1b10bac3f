#pragma once
// Everything the server side tells the window, from whichever thread: a
// request or progress changed the log, a chat message arrived, a stop signal
// came. One object, owned by the main window for its whole life; its signals
// reach the window queued on the GUI thread, and Qt drops any still queued
// once the window is gone.

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include "shell/logscreen/store/LogFeed.h"

namespace palvex {

class TServerRelay : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TServerRelay)

  public:
    // Becomes the one relay: installs the chat hook (inside HookLock) and
    // feeds the server's log into store, which must outlive the relay.
    explicit TServerRelay(TLogStore& store, QObject* parent = nullptr);
    // Removes the hooks inside HookLock: no hook reaches this object afterwards.
    ~TServerRelay() override;

    // Waits (on a thread of its own, for the life of the process) for SIGINT
    // and SIGTERM, which must be blocked in every thread; each becomes
    // StopRequested of the relay then alive.
    static void WatchStopSignals();

  signals:
    // The log store changed: by the window itself (fromServer false, shown at
    // once) or by a connection (at most one such signal waits at a time).
    void LogChanged(bool fromServer);
    void ChatMessage(const QString& text);
    void StopRequested();

  private:
    void StoreChanged();

    const std::thread::id ownThread_ = std::this_thread::get_id();
    std::atomic<bool> logPending_{false};
    // Last member: it is gone before anything it calls.
    TLogFeed feed_;
};

}  // namespace palvex
