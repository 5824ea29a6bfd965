#include "Platform/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace MainQueue {

struct ManualQueue::State {
    std::mutex lock;
    double now = 0;
    std::uint64_t order = 0;
    struct Entry {
        double due;
        std::uint64_t order;
        Work work;
    };
    std::vector<Entry> entries;

    void add(double delay, Work work) {
        std::lock_guard guard(lock);
        entries.push_back({now + delay, order++, std::move(work)});
    }

    // Takes the earliest entry due by limit; none when nothing is due.
    std::optional<Entry> takeDue(double limit) {
        std::lock_guard guard(lock);
        auto earliest = entries.end();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry)
            if (entry->due <= limit
                && (earliest == entries.end() || entry->due < earliest->due
                    || (entry->due == earliest->due && entry->order < earliest->order)))
                earliest = entry;
        if (earliest == entries.end())
            return std::nullopt;
        Entry taken = std::move(*earliest);
        entries.erase(earliest);
        now = std::max(now, taken.due);
        return taken;
    }
};

namespace {

std::mutex lock;
std::shared_ptr<ManualQueue::State> manual;

std::shared_ptr<ManualQueue::State> manualQueue() {
    std::lock_guard guard(lock);
    return manual;
}

double validDelay(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e7) : 0;
}

// The work, run only while its context is still there.
Work guarded(QObject* context, Work work) {
    return [context = QPointer<QObject>(context), work = std::move(work)] {
        if (context)
            work();
    };
}

}

void post(QObject* context, Work work) {
    post(guarded(context, std::move(work)));
}

void after(QObject* context, double seconds, Work work) {
    const double delay = validDelay(seconds);
    if (const auto queue = manualQueue()) {
        queue->add(delay, guarded(context, std::move(work)));
        return;
    }
    // The timer goes with its context, and must start on the thread that runs it.
    post(context, [delay, context, work = std::move(work)]() mutable {
        QTimer::singleShot(std::chrono::milliseconds(qint64(std::ceil(delay * 1000))), context, std::move(work));
    });
}

void post(Work work) {
    if (const auto queue = manualQueue()) {
        queue->add(0, std::move(work));
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void after(double seconds, Work work) {
    const double delay = validDelay(seconds);
    if (const auto queue = manualQueue()) {
        queue->add(delay, std::move(work));
        return;
    }
    // The timer must start on the thread that runs it, so the main thread starts it.
    post([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(std::chrono::milliseconds(qint64(std::ceil(delay * 1000))), QCoreApplication::instance(),
                           std::move(work));
    });
}

ManualQueue::ManualQueue() : state_(std::make_shared<State>()) {
    std::lock_guard guard(lock);
    manual = state_;
}

ManualQueue::~ManualQueue() {
    std::lock_guard guard(lock);
    if (manual == state_)
        manual.reset();
}

void ManualQueue::drain() {
    while (auto entry = state_->takeDue(now()))
        entry->work();
}

void ManualQueue::advance(double seconds) {
    const double until = now() + validDelay(seconds);
    while (auto entry = state_->takeDue(until))
        entry->work();
    std::lock_guard guard(state_->lock);
    state_->now = until;
}

double ManualQueue::now() const {
    std::lock_guard guard(state_->lock);
    return state_->now;
}

qsizetype ManualQueue::pending() const {
    std::lock_guard guard(state_->lock);
    return qsizetype(state_->entries.size());
}

}
