/*
 * Keeps a log of requests and the items they leave behind, both updated by record under one lock.
 * Callers reach it through current, which prefers a replacement set for testing.
 */
#include "Platform/SearchIndex.h"

#include "Platform/Replacement.h"

#include <algorithm>

namespace SearchIndex {
namespace {

Replacement<System> replacement;

// Enough history for any test or self-test; older requests only live on in the items.
constexpr std::size_t keptRequests = 64;

}

void Recording::record(Request request) {
    std::lock_guard guard(lock_);
    // Old copies go before the new ones are appended, so an item indexed again moves to the end:
    // a, b followed by a new a leaves b, a.
    std::erase_if(held_, [&](const Item& item) {
        return request.deleted.contains(item.domain)
            || std::any_of(request.indexed.begin(), request.indexed.end(),
                           [&](const Item& added) { return added.id == item.id; });
    });
    // The items are copied here because the next line moves the request away.
    held_.insert(held_.end(), request.indexed.begin(), request.indexed.end());
    requests_.push_back(std::move(request));
    if (requests_.size() > keptRequests)
        requests_.erase(requests_.begin());
}

void Recording::index(const std::vector<Item>& items, Completion done) {
    record({items, {}});
    // record has released the lock by now, so the completion may call back into this object.
    if (done)
        done(std::nullopt);
}

void Recording::deleteDomains(const QStringList& domains, Completion done) {
    record({{}, domains});
    if (done)
        done(std::nullopt);
}

std::vector<Recording::Request> Recording::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::vector<Item> Recording::items() const {
    std::lock_guard guard(lock_);
    return held_;
}

void Recording::forget() {
    std::lock_guard guard(lock_);
    requests_.clear();
    held_.clear();
}

std::shared_ptr<Recording> recording() {
    // Created on first use and shared, so what was recorded survives a replacement being set and
    // removed.
    static const auto own = std::make_shared<Recording>();
    return own;
}

std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    return recording();
}

void setForTesting(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

}
