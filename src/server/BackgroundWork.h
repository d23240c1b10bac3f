#pragma once
// CPU-bound work of a request (decoding pictures) runs on a few threads of
// lowered priority: while every core decodes, a small request that arrives
// takes a core at once instead of waiting for the scheduler's next turn.
// The threads keep their priority for good (an unprivileged thread cannot
// raise it back), so the work is handed to them rather than done by a
// connection thread that lowered its own.

#include <functional>

namespace palvex {

// The nice value of the background threads: they still get the cores
// whenever nothing more urgent runs.
constexpr int kBackgroundNice = 10;

// Runs work on a background thread and returns when it is done (an
// exception of the work is thrown here). Where no thread can be had, the
// work runs on the calling thread. Concurrency is the caller's to bound.
void RunInBackground(const std::function<void()>& work);

// Background threads that exist (idle or busy).
int BackgroundThreads();

}  // namespace palvex
