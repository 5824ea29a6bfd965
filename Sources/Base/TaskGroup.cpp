#include "Base/TaskGroup.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

QThreadPool& sharedPool() {
    static QThreadPool pool;
    return pool;
}

}

TaskGroup::TaskGroup(int threads) : limit_(threads > 0 ? threads : std::max(1, QThread::idealThreadCount())) {
}

TaskGroup::~TaskGroup() {
    std::unique_lock guard(lock_);
    finished_.wait(guard, [this] { return pending_ == 0; });
}

void TaskGroup::run(std::function<void()> task) {
    if (limit_ == 1) {
        runCaught(task);
        return;
    }
    std::lock_guard guard(lock_);
    if (running_ >= limit_) {
        waiting_.push_back(std::move(task));
        ++pending_;
        return;
    }
    ++pending_;
    ++running_;
    try {
        sharedPool().start([this, task = std::move(task)]() mutable { drain(std::move(task)); });
    } catch (...) {
        // Not started (out of memory, say): counted, it would keep wait() waiting for ever.
        --running_;
        if (--pending_ == 0)
            finished_.notify_all();
        throw;
    }
}

void TaskGroup::drain(std::function<void()> task) {
    for (;;) {
        runCaught(task);
        task = nullptr;   // what it holds goes before the group can end
        std::lock_guard guard(lock_);
        if (--pending_ == 0)
            finished_.notify_all();
        if (waiting_.empty()) {
            --running_;
            return;   // touches nothing of the group after this: a waiter may end it at once
        }
        task = std::move(waiting_.front());
        waiting_.pop_front();
    }
}

void TaskGroup::runCaught(const std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        std::lock_guard guard(lock_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void TaskGroup::wait() {
    std::unique_lock guard(lock_);
    finished_.wait(guard, [this] { return pending_ == 0; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}
