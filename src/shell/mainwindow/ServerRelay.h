#pragma once
// What the server side tells the window, from whichever thread: a chat
// message arrived, a stop signal came. One object, owned by the main window
// for its whole life; its signals reach the window queued on the GUI thread,
// and Qt drops any still queued once the window is gone. The log screen's
// changes travel through the log store's observer, which waits for a call
// under way when it is replaced.

#include <QObject>
#include <QString>

namespace palvex {

class TServerRelay : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TServerRelay)

  public:
    // Becomes the one relay and installs the chat hook (inside HookLock).
    explicit TServerRelay(QObject* parent = nullptr);
    // Removes the hook inside HookLock: no hook reaches this object afterwards.
    ~TServerRelay() override;

    // Waits (on a thread of its own, for the life of the process) for SIGINT
    // and SIGTERM, which must be blocked in every thread; each becomes
    // StopRequested of the relay then alive.
    static void WatchStopSignals();

  signals:
    void ChatMessage(const QString& text);
    void StopRequested();
};

}  // namespace palvex
