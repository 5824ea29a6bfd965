#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// Work run in parallel, or on the calling thread, in order, when threads is 1. The tasks run on
// a pool the groups share, not the global pool: the caller may itself run on the global pool,
// and the threads stay from one group to the next instead of being started for each. A task may
// start further tasks in its group but must never wait for a group. wait() returns once every
// task has finished and throws the first exception a task threw; the destructor waits too, so
// no task outlives what it refers to.
class TaskGroup {
public:
    // Up to threads tasks at once; 0: one per core.
    explicit TaskGroup(int threads = 0);
    ~TaskGroup();

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void run(std::function<void()> task);
    void wait();

private:
    void runCaught(const std::function<void()>& task);
    // Runs the task, then the group's waiting ones, on one pool thread.
    void drain(std::function<void()> task);

    int limit_ = 1;
    std::mutex lock_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> waiting_;
    int running_ = 0;   // pool threads draining this group
    int pending_ = 0;   // tasks started and not yet finished
    std::exception_ptr failure_;
};
