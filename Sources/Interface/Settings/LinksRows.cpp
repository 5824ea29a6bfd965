/*
 * Turns what is known about desktop apps, script permissions and extension profiles into rows and
 * sentences for the settings tabs. desktopRows merges four sources into one row per app id, and
 * their order matters: a later source extends the row an earlier one created, while allowed hosts
 * count just for an app that has no row yet. desc and allowedDesc then put a row into words, with
 * listed shortening long lists. The remaining functions reduce permissions and profiles to flags
 * and phrases.
 */
#include "Interface/Settings/LinksRows.h"

#include "Base/Text.h"
#include "DesktopApps/DesktopApps.h"
#include "Interface/Controls/Texts.h"

#include <QCoreApplication>

#include <algorithm>

namespace LinksRows {

namespace {

// Searches linearly and returns null when no row has the id. The pointer leads into the vector, so
// a later push_back may leave it dangling; callers look up again for each entry.
DesktopRow* rowOf(std::vector<DesktopRow>& rows, const QString& id) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const DesktopRow& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

// Strips one leading "*." and drops the duplicates this creates: "*.b.com", "b.com" and "a.com"
// become "a.com", "b.com".
QStringList withoutWildcard(const QStringList& domains) {
    QStringList result;
    for (const QString& domain : domains) {
        const QString bare = domain.startsWith(QStringLiteral("*.")) ? domain.mid(2) : domain;
        if (!result.contains(bare))
            result.append(bare);
    }
    std::sort(result.begin(), result.end());
    return result;
}

}

std::vector<DesktopRow> desktopRows(const DesktopInputs& inputs) {
    std::vector<DesktopRow> rows;

    // Learned links, grouped by app in the order the apps first occur; an app no longer
    // installed gets no row from them.
    QStringList apps;
    QHash<QString, QList<AppLink>> byApp;
    for (const AppLink& link : inputs.appLinks) {
        // This test has to come before byApp[link.app], which inserts the app; apps keeps the
        // first-seen order that the hash lacks.
        if (!byApp.contains(link.app))
            apps.append(link.app);
        byApp[link.app].append(link);
    }
    for (const QString& app : apps) {
        if (!DesktopApps::locate(app))
            continue;
        const QList<AppLink>& links = byApp.value(app);
        // An app is in byApp only together with at least one link, so front() has an element to
        // read. The first link supplies the display name for the whole row.
        DesktopRow row{app, links.front().appName, {}, {}, {}, {}, false};
        for (const AppLink& link : links)
            row.shapes.append(link.shape());
        std::sort(row.shapes.begin(), row.shapes.end());
        rows.push_back(std::move(row));
    }

    for (const Store::Verified& entry : inputs.verified) {
        // An entry without pages gives no row, since there would be nothing to describe.
        const QStringList pages = entry.site.pages();
        if (pages.isEmpty())
            continue;
        // True when the site lists this very bundle identifier. Over several entries the row's
        // flag is or-ed, so one naming entry is enough, whatever the order.
        const bool names = entry.site.apps.contains(entry.app.bundleID);
        if (DesktopRow* row = rowOf(rows, entry.app.bundleID)) {
            row->pages.append(pages);
            row->exact = row->exact || names;
        } else {
            rows.push_back(DesktopRow{entry.app.bundleID, entry.app.name, {}, {}, {}, pages, names});
        }
    }

    for (const DesktopApps::Claim& claim : inputs.claims) {
        const QStringList domains = withoutWildcard(claim.domains);
        if (DesktopRow* row = rowOf(rows, claim.app.bundleID))
            row->claimed = domains;
        else
            rows.push_back(DesktopRow{claim.app.bundleID, claim.app.name, {}, {}, domains, {}, false});
    }

    // Schemes in a fixed order, so that equal inputs give equal rows.
    QStringList schemes = inputs.appsAllowed.keys();
    std::sort(schemes.begin(), schemes.end());
    // Hosts {"*", "a.com"} leave "a.com"; a scheme allowed only for "*" leaves nothing and is
    // skipped.
    for (const QString& scheme : schemes) {
        QStringList hosts;
        for (const QString& host : inputs.appsAllowed.value(scheme)) {
            if (host != QStringLiteral("*"))
                hosts.append(host);
        }
        if (hosts.isEmpty())
            continue;
        const std::optional<DesktopApp> app = DesktopApps::owner(scheme);
        // Because rows from the other sources win here, a row with allowedFrom set has no shapes,
        // pages or claims, and needs allowedDesc instead of desc.
        if (!app || rowOf(rows, app->bundleID))
            continue;
        // The hosts come from a set, whose iteration order is unspecified; sorting keeps the
        // result repeatable.
        std::sort(hosts.begin(), hosts.end());
        rows.push_back(DesktopRow{app->bundleID, app->name, {}, hosts, {}, {}, false});
    }

    // Stable, so apps whose names compare equal stay in the order the sources added them.
    std::stable_sort(rows.begin(), rows.end(), [](const DesktopRow& a, const DesktopRow& b) {
        return Text::localizedStandardCompare(a.name, b.name) < 0;
    });
    return rows;
}

QString listed(const QStringList& items) {
    if (items.size() <= 1)
        return items.value(0);
    if (items.size() == 2)
        return Texts::fill(QCoreApplication::translate("LinksRows", "%1 and %2"), {items[0], items[1]});
    // The first two items are spelled out and the rest counted: five items give "a and b (and 3
    // more)". The same number picks the plural form and fills %n.
    const int more = Texts::numerus(items.size() - 2);
    return Texts::fill(QCoreApplication::translate("LinksRows", "%1 and %2 (and %n more)", nullptr, more),
                       {items[0], items[1]});
}

// Learned shapes take precedence over pages, so at most one of those two sentences appears; the
// claimed domains add their own after it. A row with none of the three gives an empty string.
QString desc(const DesktopRow& row) {
    QStringList sentences;
    if (!row.shapes.isEmpty()) {
        sentences.append(Texts::fill(QCoreApplication::translate("LinksRows", "Links like %1 open in %2."),
                                     {listed(row.shapes), row.name}));
    } else if (!row.pages.isEmpty()) {
        // exact decides between "its app opens" and "its apps open", as the site may have named
        // other apps than this one.
        const QString pages = row.exact
            ? QCoreApplication::translate("LinksRows",
                                          "Its site says its app opens pages like %1. Once one of them opens %2 from "
                                          "your browser, links like it go straight to the app.")
            : QCoreApplication::translate("LinksRows",
                                          "Its site says its apps open pages like %1. Once one of them opens %2 from "
                                          "your browser, links like it go straight to the app.");
        sentences.append(Texts::fill(pages, {listed(row.pages), row.name}));
    }
    if (!row.claimed.isEmpty()) {
        sentences.append(Texts::fill(
            QCoreApplication::translate("LinksRows", "Links on %1 open in %2 when the site says the app takes them."),
            {listed(withoutWildcard(row.claimed)), row.name}));
    }
    return sentences.join(QLatin1Char(' '));
}

// Names every host in full, unlike desc, which shortens its lists through listed.
QString allowedDesc(const DesktopRow& row) {
    return Texts::fill(QCoreApplication::translate("LinksRows",
                                                   "Your browser opens it from %1 without asking. Once a page there "
                                                   "opens %2 again, its links can go straight to the app."),
                       {row.allowedFrom.join(QStringLiteral(", ")), row.name});
}

Control control(const QList<Opener::ScriptPermission>& permissions) {
    using Opener::ScriptPermission;
    Control result;
    // all_of is true for an empty list, so the isEmpty test is what keeps mayRaise false when
    // there are no permissions. One allowed and one denied give mayRaise false and denied true.
    result.mayRaise = !permissions.isEmpty() && std::all_of(permissions.begin(), permissions.end(), [](auto each) {
        return each == ScriptPermission::allowed;
    });
    result.denied = permissions.contains(ScriptPermission::denied);
    return result;
}

// Chromium and Firefox are found from the profiles' families, Safari from the flag alone. The
// profile pointers are dereferenced unchecked and must not be null.
QString extensionBrowsers(const std::vector<ProfilePtr>& extensionProfiles, bool safariProfiles) {
    const auto some = [&](Family family) {
        return std::any_of(extensionProfiles.begin(), extensionProfiles.end(),
                           [&](const ProfilePtr& profile) { return profile->browser().family() == family; });
    };
    QStringList names;
    if (some(Family::chromium))
        names.append(QCoreApplication::translate("LinksRows", "Chrome (or another Chromium browser)"));
    if (some(Family::firefox))
        names.append(QStringLiteral("Firefox"));
    if (safariProfiles)
        names.append(QStringLiteral("Safari"));
    if (names.isEmpty())
        return QCoreApplication::translate("LinksRows", "your browser");
    // The last name is split off to follow "or"; if that empties the list, it was the only one.
    // Three names read "Chrome (or another Chromium browser), Firefox or Safari".
    const QString last = names.takeLast();
    if (names.isEmpty())
        return last;
    return Texts::fill(QCoreApplication::translate("LinksRows", "%1 or %2"), {names.join(QStringLiteral(", ")), last});
}

QString extensionNote(const std::vector<ProfilePtr>& missing) {
    if (missing.empty())
        return QCoreApplication::translate("LinksRows", "Added in every profile.");
    const bool chromium = std::any_of(missing.begin(), missing.end(), [](const ProfilePtr& profile) {
        return profile->browser().family() == Family::chromium;
    });
    // The menu hint in the longer text concerns Chromium browsers, so it is left out when none of
    // the lacking profiles belongs to one.
    if (!chromium)
        return QCoreApplication::translate("LinksRows", "Links move only from a profile that has it.");
    return QCoreApplication::translate("LinksRows",
                                       "Links move only from a profile that has it. Chrome, Edge and Brave also offer "
                                       "it in their menu: click “New extension added”, then Enable.");
}

}
