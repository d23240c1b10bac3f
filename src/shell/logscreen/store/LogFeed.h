#pragma once
// The server's side of the log screen: while a feed lives, the server's
// request, progress and log-failure hooks write into its store, and every
// change of the store calls `changed` on whichever thread made it (it must
// return at once, e.g. post to the window). One feed at a time.
//
// The hooks run on connection threads inside HookLock; the feed is set and
// cleared inside HookLock, so once the destructor has returned no hook
// reaches the store or `changed` again, and a connection that is still
// sending finds no feed and goes on unlogged.

#include <functional>
#include <string>

#include "server/ServerThread.h"
#include "shell/logscreen/store/LogStore.h"

namespace palvex {

class TLogFeed {
  public:
    TLogFeed(TLogStore& store, std::function<void()> changed);
    ~TLogFeed();
    TLogFeed(const TLogFeed&) = delete;
    TLogFeed& operator=(const TLogFeed&) = delete;

    TLogStore& Store() const { return store_; }

  private:
    static void Request(THttpServerThread& conn);
    static void Progress(THttpServerThread& conn);
    static void Failure(const std::string& message);

    TLogStore& store_;
};

}  // namespace palvex
