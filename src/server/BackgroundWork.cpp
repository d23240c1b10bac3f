#include "server/BackgroundWork.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace palvex {

namespace {

struct TJob {
    const std::function<void()>* Work = nullptr;
    std::exception_ptr Failure;
    bool Done = false;
};

// A thread starts when the queued jobs outnumber the idle threads, and then
// waits for the next job for good: the callers bound how many jobs run at once, and so the count.
class TBackgroundThreads {
  public:
    void Run(const std::function<void()>& work) {
        TJob job;
        job.Work = &work;
        std::unique_lock hold(lock_);
        queue_.push_back(&job);
        if (idle_ < static_cast<int>(queue_.size()) && !Spawn()) {
            queue_.pop_back();
            hold.unlock();
            work();
            return;
        }
        posted_.notify_one();
        finished_.wait(hold, [&] { return job.Done; });
        if (job.Failure) std::rethrow_exception(job.Failure);
    }

    int Count() {
        std::lock_guard hold(lock_);
        return threads_;
    }

  private:
    // Under the lock.
    bool Spawn() {
        try {
            std::thread([this] { Loop(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        ++threads_;
        ++idle_;
        return true;
    }

    [[noreturn]] void Loop() {
        // Per thread on Linux; a failure leaves the normal priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
        std::unique_lock hold(lock_);
        for (;;) {
            posted_.wait(hold, [this] { return !queue_.empty(); });
            TJob* job = queue_.front();
            queue_.pop_front();
            --idle_;
            hold.unlock();
            try {
                (*job->Work)();
            } catch (...) {
                job->Failure = std::current_exception();
            }
            hold.lock();
            ++idle_;
            job->Done = true;
            finished_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<TJob*> queue_;
    int threads_ = 0;
    int idle_ = 0;
};

TBackgroundThreads& Threads() {
    static auto* threads = new TBackgroundThreads;  // its threads run to the end
    return *threads;
}

}  // namespace

void RunInBackground(const std::function<void()>& work) {
    Threads().Run(work);
}

int BackgroundThreads() {
    return Threads().Count();
}

}  // namespace palvex
