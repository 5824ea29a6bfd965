#include "Store/PrefsWrites.h"

#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"

#include <QStringList>
#include <QThreadPool>

#include <mutex>

struct PrefsWrites::State {
    std::shared_ptr<UserDefaults> defaults;
    std::mutex writing;   // one batch at a time, in the order the changes were made
    mutable std::mutex lock;
    QMap<QString, Make> pending;
    bool scheduled = false;   // a batch is due on the main queue or on its way to the worker
    int busy = 0;             // batches taken and not yet written

    // Takes what waits and writes it in one piece; each key by itself when the piece is refused,
    // so that one value the file cannot hold costs only its own key.
    void write() {
        std::lock_guard order(writing);
        QMap<QString, Make> batch;
        {
            std::lock_guard guard(lock);
            batch.swap(pending);
            scheduled = false;
            ++busy;
        }
        QVariantMap values;
        QStringList removed;
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            if (const std::optional<QVariant> value = it.value()())
                values.insert(it.key(), *value);
            else
                removed << it.key();
        }
        if (!values.isEmpty() && !defaults->set(values)) {
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                if (!defaults->set(it.key(), it.value()))
                    Log::error(QStringLiteral("prefs"), QStringLiteral("%1 was not written").arg(it.key()));
            }
        }
        for (const QString& key : std::as_const(removed))
            defaults->remove(key);
        std::lock_guard guard(lock);
        --busy;
    }
};

PrefsWrites::PrefsWrites(std::shared_ptr<UserDefaults> defaults) : state_(std::make_shared<State>()) {
    state_->defaults = std::move(defaults);
}

PrefsWrites::~PrefsWrites() {
    flush();
}

void PrefsWrites::change(const QString& key, const std::optional<QVariant>& value) {
    change(key, [value] { return value; });
}

void PrefsWrites::change(const QString& key, Make make) {
    {
        std::lock_guard guard(state_->lock);
        state_->pending.insert(key, std::move(make));
        if (state_->scheduled)
            return;
        state_->scheduled = true;
    }
    // The batch goes to the worker after the gap, taking every change made meanwhile; a flush
    // before then leaves it nothing to do.
    MainQueue::after(gap, [state = std::weak_ptr<State>(state_)] {
        const auto alive = state.lock();
        if (!alive)
            return;
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->start([alive] { alive->write(); });
        else
            alive->write();
    });
}

void PrefsWrites::flush() {
    state_->write();
}

bool PrefsWrites::waiting() const {
    std::lock_guard guard(state_->lock);
    return !state_->pending.isEmpty() || state_->busy > 0;
}
