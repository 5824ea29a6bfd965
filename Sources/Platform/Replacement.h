#pragma once

#include <memory>
#include <mutex>

// A process-wide service that a test may replace with a fake: what was put in place, or none.
// Guarded by its own lock, since the service is asked from worker threads.
template <typename System>
class Replacement {
public:
    std::shared_ptr<System> get() const {
        std::lock_guard guard(lock_);
        return system_;
    }
    void set(std::shared_ptr<System> system) {
        std::lock_guard guard(lock_);
        system_ = std::move(system);
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<System> system_;
};
