/*
 * Finds which profiles are open, by a different route for each browser family. Chromium's answer
 * comes from the JSON in its Local State file, Firefox's from asking the system who holds a lock
 * on each profile's lock file, and Safari adds nothing. openProfiles joins these into one map of
 * ranks. In the simulated world no browser has to be running, and the first map can be kept in
 * Simulation and returned by later calls.
 */
#include "BrowserData/OpenProfiles.h"

#include "Base/ReadFile.h"
#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Files.h"

#include <QJsonArray>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file that yields no object, or a "profile" value that is not an object, ends as an empty
// object, so callers see missing keys and need no error path.
QJsonObject localStateProfile(const Browser& browser) {
    return readJsonObject(browser.data() + QStringLiteral("/Local State"))
        .value_or(QJsonObject())
        .value(QLatin1String("profile"))
        .toObject();
}

// A list of strings, or nothing at all when any element is of another kind.
QStringList stringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return {};
        list.append(item.toString());
    }
    return list;
}

}

// Gathers last_used first, then last_active_profiles, and keeps the candidate with the latest
// active_time in info_cache. A candidate without a numeric time counts as 0. The result is a name
// from the file and need not match a known profile, so callers must look it up.
std::optional<QString> chromiumLastUsed(const QJsonObject& profile) {
    const QJsonObject cache = objectOfObjects(profile.value(QLatin1String("info_cache")));
    QStringList candidates;
    if (profile.value(QLatin1String("last_used")).isString())
        candidates.append(profile.value(QLatin1String("last_used")).toString());
    candidates += stringList(profile.value(QLatin1String("last_active_profiles")));
    if (candidates.isEmpty())
        return std::nullopt;
    const auto activeTime = [&](const QString& name) {
        const QJsonValue time = cache.value(name).toObject().value(QLatin1String("active_time"));
        return time.isDouble() ? time.toDouble() : 0.0;
    };
    QString kept = candidates.front();
    // Only a strictly later time displaces the kept name, so ties stay with the earlier candidate.
    // With last_used "Default" at 50 and "Profile 1" at 80, "Profile 1" wins; with no times at
    // all, "Default" stays.
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (activeTime(candidates[i]) > activeTime(kept))
            kept = candidates[i];
    }
    return kept;
}

std::unordered_map<ProfilePtr, qint32> firefoxProcesses(const Browser& browser) {
    std::unordered_map<ProfilePtr, qint32> holders;
    for (const ProfilePtr& profile : browser.profiles()) {
        if (profile->container())
            continue;
        // Asked every minute: a pipe or a device at the name must not hold the check.
        const int fd = Files::openRegular(profile->path() + QStringLiteral("/.parentlock"), false);
        if (fd < 0)
            continue;
        // Only asks who would block a write lock; takes no lock of its own.
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        // Start 0 with length 0 covers the whole file, so a lock on any part of it is found.
        query.l_start = 0;
        query.l_len = 0;
        query.l_pid = 0;
        const int result = ::fcntl(fd, F_GETLK, &query);
        ::close(fd);
        // F_GETLK overwrites the query: the type becomes F_UNLCK when nothing would block,
        // otherwise l_pid names the holder. Some kinds of lock report no usable process, hence the
        // check for a positive id.
        if (result != 0 || query.l_type == F_UNLCK || query.l_pid <= 0)
            continue;
        holders.emplace(profile, qint32(query.l_pid));
    }
    return holders;
}

QHash<QString, QString> chromiumTitleNames(const Browser& browser) {
    const QJsonObject cache = objectOfObjects(localStateProfile(browser).value(QLatin1String("info_cache")));
    QHash<QString, QString> names;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        const QString given = entry.value(QLatin1String("gaia_given_name")).toString();
        // Comparing with a JSON true makes a missing or non-boolean value count as false, so the
        // profile's own name is then used.
        const bool defaultName = entry.value(QLatin1String("is_using_default_name")) == QJsonValue(true);
        names.insert(it.key(), defaultName && !given.isEmpty() ? given : name);
    }
    return names;
}

OpenMap openProfiles(const std::vector<BrowserPtr>& browsers) {
    if (Simulation::active() && Simulation::keepOpenProfiles()) {
        if (auto kept = Simulation::openAtStart())
            return *kept;
    }
    const bool simulated = Simulation::root().has_value();
    const QSet<QString> running = simulated ? QSet<QString>() : runningBundleIdentifiers();

    OpenMap open;
    for (const BrowserPtr& browser : browsers) {
        if (!simulated && !running.contains(browser->bundleID()))
            continue;
        QHash<QString, ProfilePtr> byId;
        for (const ProfilePtr& profile : browser->profiles()) {
            // If two profiles share an id, the first in the browser's order is kept.
            if (!byId.contains(profile->id()))
                byId.insert(profile->id(), profile);
        }
        switch (browser->family()) {
        case Family::chromium: {
            const QJsonObject profile = localStateProfile(*browser);
            for (const QString& name : stringList(profile.value(QLatin1String("last_active_profiles")))) {
                if (byId.contains(name))
                    open[byId.value(name)] = 1;
            }
            // Runs after the loop so that rank 0 replaces the 1 just given to the same profile:
            // active "A" and "B" with "B" last used ends as A = 1, B = 0. A last used profile
            // missing from the active list is still added.
            if (const auto last = chromiumLastUsed(profile); last && byId.contains(*last))
                open[byId.value(*last)] = 0;
            break;
        }
        case Family::firefox:
            // Simulated Firefox profiles have no real lock files to ask.
            if (!simulated) {
                for (const auto& [profile, pid] : firefoxProcesses(*browser))
                    open.emplace(profile, 1);
            }
            break;
        case Family::safari:
            break;
        }
    }
    if (Simulation::active() && Simulation::keepOpenProfiles())
        Simulation::setOpenAtStart(open);
    return open;
}
