/*
 * Checks the simulated profiles and the Spotlight items made from the store's index. The profile
 * names come first, then the items are searched for a profile and a site, and their ids are parsed
 * back. The site found on the way is also the input of the last check, which opens it through the
 * store and reads the outcome from lastOpened.
 */
#include "Base/Sites.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Spotlight.h"

#include <algorithm>

namespace SelfTest {

void profileChecks(Run& run) {
    Store& store = *run.store;

    QStringList names;
    for (const ProfilePtr& profile : store.profiles())
        names.append(profile->name());
    const QStringList wanted{QStringLiteral("Personal"), QStringLiteral("Work (Acme)"),
                             QStringLiteral("Client (Northwind)"), QStringLiteral("Work container")};
    const bool allThere =
        std::all_of(wanted.begin(), wanted.end(), [&](const QString& name) { return names.contains(name); });
    check(QStringLiteral("simulated profiles"), allThere, [&] { return describe(names); });

    // Without an index the list is empty, so no site is found and the function returns before the
    // opening check.
    const std::vector<Spotlight::Item> items =
        store.index() ? Spotlight::items(*store.index()) : std::vector<Spotlight::Item>();
    const QString github = siteOf(u"github.com");
    // Points into items, which must stay unchanged while this is in use. Here an item with a url
    // counts as a site and one without as a profile.
    const Spotlight::Item* site = nullptr;
    for (const Spotlight::Item& item : items) {
        if (item.title == github && item.url) {
            site = &item;
            break;
        }
    }
    const bool personal = std::any_of(
        items.begin(), items.end(), [](const Spotlight::Item& item) { return !item.url && item.title == u"Personal"; });
    check(QStringLiteral("spotlight: a profile and its sites"),
          personal && site && site->words.contains(QStringLiteral("github"))
              && site->about.startsWith(QStringLiteral("Brevanto · opens in ")),
          [&] { return QString::number(items.size()) + QStringLiteral(" items"); });

    const bool roundTrip = std::all_of(items.begin(), items.end(), [](const Spotlight::Item& item) {
        const auto target = Spotlight::Item::parse(item.id());
        return target && target->key == item.key && target->url == item.url;
    });
    check(QStringLiteral("spotlight: ids round-trip"), roundTrip);

    if (!site)
        return;
    // Only the id is handed over, so the profile's key and the url both have to be recovered from
    // it.
    store.openFromSpotlight(site->id());
    const auto& last = store.lastOpened;
    check(QStringLiteral("spotlight: a picked site opens in its profile"),
          last && last->choice.profile && last->choice.profile->key() == site->key && site->url
              && last->choice.url == site->url,
          [&] { return last && last->choice.profile ? last->choice.profile->label() : QStringLiteral("nothing"); });
}

}
