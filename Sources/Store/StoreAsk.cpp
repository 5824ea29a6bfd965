#include "Store/Store.h"

#include "Platform/MainQueue.h"

#include <algorithm>

void Store::ask(const QString& url, const std::optional<QString>& source) {
    const auto* picking = std::get_if<Modes::Pick>(&mode_);
    const bool showing = picking && panelVisible;
    // While the panel is between a closing and the next queued link, a link that arrives waits
    // its turn too: shown now, it would be replaced by that one, and lost.
    if (showing || nextPick_) {
        if (showing && picking->url == url)
            return;
        if (nextPick_ && nextPick_->url == url)
            return;
        const bool waits =
            std::any_of(queued_.begin(), queued_.end(), [&](const Queued& entry) { return entry.url == url; });
        if (!waits) {
            QList<Queued> longer = queued_;
            longer.append(Queued{url, source});
            setQueued(longer);
        }
        return;
    }
    // A picker without a card would leave the link nowhere to go.
    if (index_ && !hasCard(*index_, url, source)) {
        openWithoutProfile(url);
        return;
    }
    pick(url, nullptr, source);
    emit showPanel();
}

bool Store::hasCard(const Index& index, const QString& url, const std::optional<QString>& source) const {
    const TextSet& hidden = prefs_->hiddenProfiles();
    if (std::any_of(index.profiles().begin(), index.profiles().end(),
                    [&](const ProfilePtr& profile) { return !hidden.contains(profile->key()); }))
        return true;
    // Every profile hidden: only a ranked one would still show.
    const bool copied = source == QStringLiteral("clipboard");
    return !index.profiles().empty() && !ranked(index, url, copied ? std::nullopt : source).candidates.isEmpty();
}

void Store::panelClosed() {
    // A picker closed without a pick lets go of what it held for its link: the switch, the
    // undone pick and the tab to close act on no later open.
    if (alwaysUse_)
        setAlwaysUse(false);
    undone.reset();
    pendingClose.reset();
    if (queued_.isEmpty() || nextPick_)
        return;
    QList<Queued> rest = queued_;
    nextPick_ = rest.takeFirst();
    setQueued(rest);
    // The panel finishes closing before it shows the next link.
    MainQueue::post(this, [this] {
        if (!nextPick_)
            return;
        const Queued next = *nextPick_;
        nextPick_.reset();
        pick(next.url, nullptr, next.source);
        emit showPanel();
    });
}

void Store::pick(const QString& url, const ProfilePtr& demote, const std::optional<QString>& source) {
    pendingClose.reset();
    undone.reset();
    withIndex([url, demote, source](Store& store, const Index& index) { store.present(index, url, demote, source); });
}

void Store::present(const Index& index, const QString& url, const ProfilePtr& demote,
                    const std::optional<QString>& source) {
    // Asked before the first index, the link may turn out to have no profile to go to.
    if (!hasCard(index, url, source)) {
        openWithoutProfile(url);
        return;
    }
    setPickSource(source);
    setQuery(QString());
    setMode(Modes::Pick{url});
    setAlwaysUse(false);
    setFailed(nullptr);

    // The link now shown must not be asked about a second time from the queue.
    QList<Queued> rest = queued_;
    if (rest.removeIf([&](const Queued& entry) { return entry.url == url; }) > 0)
        setQueued(rest);

    show(ranked(index, url, appSource()), QString(), QString(), url);
    setOtherMatches({});

    // Ranked profiles show even when hidden; the rest only while the user keeps them visible.
    QList<Choice> rows = choices_;
    const TextSet& hidden = prefs_->hiddenProfiles();
    for (const ProfilePtr& profile : index.profiles()) {
        const bool listed =
            std::any_of(rows.begin(), rows.end(), [&](const Choice& row) { return row.profile == profile; });
        if (listed || hidden.contains(profile->key()))
            continue;
        Choice row;
        row.profile = profile;
        row.url = url;
        rows.append(row);
    }
    if (demote) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const Choice& row) { return row.profile == demote; });
        if (found != rows.end()) {
            const Choice last = *found;
            rows.erase(found);
            rows.append(last);
        }
    }
    setChoices(rows);
}
