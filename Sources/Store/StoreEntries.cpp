#include "Store/Store.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Platform/Log.h"
#include "Store/SpotlightItem.h"

#include <algorithm>

namespace {

// The bundle identifiers of the apps in a sender's process chain, this program left out; a
// process the system names as an app without an identifier counts as unknown.
struct Chain {
    QStringList apps;
    bool unknown = false;
};

}

void Store::withIndex(std::function<void(Store& store, const Index& index)> work) {
    if (index_) {
        const IndexPtr index = index_;
        work(*this, *index);
        return;
    }
    waiting.push_back([weak = weak_from_this(), work = std::move(work)](const IndexPtr& index) {
        if (const auto store = weak.lock(); store && index)
            work(*store, *index);
    });
    refresh(0, Priority::userInitiated);
}

void Store::handle(const BrevantoLink& link, const LinkFrom& from) {
    if (const auto* search = std::get_if<BrevantoLink::Search>(&link.value)) {
        showHome();
        setQuery(search->text);
        emit showPanel();
        return;
    }
    if (std::holds_alternative<BrevantoLink::Panel>(link.value)) {
        showHome();
        emit showPanel();
        return;
    }
    const auto& open = std::get<BrevantoLink::Open>(link.value);
    if (open.url && !open.profile && !open.privately) {
        route({.url = *open.url});
        return;
    }

    // A page in a browser can send any link of this scheme, so a link naming a profile opens
    // silently only when the user asked through this program, or an app the store can name and
    // that is no browser sent it. The chain is read now: the sender may be gone later.
    std::optional<Chain> chain;   // none: the user's own action
    if (const auto* process = std::get_if<ByProcess>(&from)) {
        chain = Chain{};
        const std::optional<QString> own = world_->bundleIdentifier();
        if (process->pid) {
            for (const qint32 pid : world_->lineage(*process->pid)) {
                const auto app = world_->runningApp(pid);
                if (!app)
                    continue;
                if (!app->bundleID)
                    chain->unknown = true;
                else if (*app->bundleID != own)
                    chain->apps.append(*app->bundleID);
            }
        }
        if (chain->apps.isEmpty())
            chain->unknown = true;
    }

    withIndex([open, chain](Store& store, const Index& index) {
        const ProfilePtr named = open.profile ? profileNamed(*open.profile, index.profiles()) : nullptr;
        if (!named) {
            if (open.url) {
                store.ask(*open.url, std::nullopt);
            } else {
                store.showHome();
                emit store.showPanel();
            }
            return;
        }

        bool trusted = !chain;
        if (chain && !chain->unknown) {
            trusted = std::none_of(index.browsers().begin(), index.browsers().end(), [&](const BrowserPtr& browser) {
                return chain->apps.contains(browser->bundleID());
            });
        }
        if (trusted) {
            store.showHome();
            store.openChoice(Choice::of(named, open.url, Store::tr("asked for by name")), true, open.privately);
            return;
        }

        Log::info(QStringLiteral("route"),
                  QStringLiteral("a link naming a profile came from a browser or an unknown sender; asking"));
        if (!open.url) {
            // No link to pick: the home view, with the named profile selected.
            store.showHome();
            const auto at = std::find(store.profiles_.begin(), store.profiles_.end(), named);
            if (at != store.profiles_.end())
                store.setSelection(int(at - store.profiles_.begin()));
            emit store.showPanel();
            return;
        }
        store.ask(*open.url, std::nullopt);
        const auto* picking = std::get_if<Modes::Pick>(&store.mode_);
        if (!picking || picking->url != *open.url)
            return;   // queued behind the link the picker shows
        QList<Choice> rows = store.choices_;
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const Choice& row) { return row.profile == named; });
        if (at == rows.end() || at == rows.begin())
            return;
        const Choice first = *at;
        rows.erase(at);
        rows.prepend(first);
        store.setChoices(rows);
        store.setSelection(0);
    });
}

void Store::openFromSpotlight(const QString& identifier) {
    const auto item = Spotlight::Item::parse(identifier);
    if (!item)
        return;
    withIndex([item = *item](Store& store, const Index& index) {
        const auto& all = index.profiles();
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const ProfilePtr& profile) { return profile->key() == item.key; });
        store.showHome();
        if (found == all.end()) {
            emit store.showPanel();
            return;
        }
        store.openChoice(Choice::of(*found, item.url, Store::tr("from Spotlight")), false, false);
    });
}

void Store::openClipboard() {
    const auto link = clipboardURL();
    if (!link) {
        emit beep();
        emit showPanel();
        return;
    }
    route({.url = *link, .copied = true});
}

void Store::profile(const QString& forSite, std::function<void(const ProfilePtr&)> done) {
    const QString text = Text::trimmed(forSite);
    const QString link = text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text;
    // A file link names no site, though it passes as a web link elsewhere.
    const std::optional<QString> host =
        text.isEmpty() || !isWebLink(link) || link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
        ? std::nullopt
        : hostOf(link);
    if (!host || host->isEmpty()) {
        done(nullptr);
        return;
    }
    const QString site = siteOfHost(*host);
    withIndex([link, site, done = std::move(done)](Store& store, const Index& index) {
        if (const auto rule = store.prefs_->ruleProfile(site, index.profiles())) {
            done(*rule);
            return;
        }
        const Service service = store.ranked(index, link, std::nullopt);
        done(service.candidates.isEmpty() ? nullptr : service.candidates.front().profile);
    });
}
