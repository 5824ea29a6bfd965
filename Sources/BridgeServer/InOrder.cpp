#include "BridgeServer/InOrder.h"

#include <utility>

InOrder::InOrder(int threads) {
    pool_.setMaxThreadCount(threads > 0 ? threads : 1);
}

InOrder::~InOrder() {
    pool_.waitForDone();
}

void InOrder::run(Work work) {
    std::uint64_t number = 0;
    {
        std::lock_guard guard(lock_);
        number = given_++;
    }
    pool_.start([this, number, work = std::move(work)] {
        std::function<void()> handOn;
        // Work that fails still takes its turn, or every later result would wait for ever.
        try {
            handOn = work();
        } catch (...) {
            handOn = nullptr;
        }
        finished(number, std::move(handOn));
    });
}

void InOrder::finished(std::uint64_t number, std::function<void()> handOn) {
    std::lock_guard guard(lock_);
    done_.emplace(number, std::move(handOn));
    // Handed on under the lock, so that two threads never hand on at once, out of turn.
    for (auto next = done_.begin(); next != done_.end() && next->first == handedOn_; next = done_.begin()) {
        const std::function<void()> each = std::move(next->second);
        done_.erase(next);
        ++handedOn_;
        if (each) {
            try {
                each();
            } catch (...) {
            }
        }
    }
}
