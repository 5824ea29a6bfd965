/*
 * Finds Safari's profiles, loads the history of one, and links web extension profile identifiers
 * to profiles. SafariTabs.db supplies the profile titles and ids, the folders on disk decide which
 * further profiles are listed, and each profile's path then leads loadSafari to its History.db.
 * UUIDs are upper-cased wherever they serve as lookup keys, since their case may differ between
 * sources. Read errors from SafariTabs.db end as empty results.
 */
#include "BrowserData/Safari/SafariProfiles.h"

#include "Base/Database.h"
#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/BuildInfo.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// A damaged database can link redirect sources in a circle.
constexpr int maxRedirectSteps = 20;

// Turns a ReadError into no rows, so the callers carry on with their fallbacks: profiles get
// made-up names and the extension map stays empty.
std::vector<Row> rowsOrNone(const QString& location, const QString& sql) {
    try {
        return query(location, sql);
    } catch (const ReadError&) {
        return {};
    }
}

QString defaultFolder() {
    if (const auto root = Simulation::root())
        return *root + QStringLiteral("/Safari/Home");
    return Paths::home() + QStringLiteral("/Library/Safari");
}

}

bool isUuidText(QStringView text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Groups of 8, 4, 4 and 4 digits put the dashes at 8, 8+1+4 = 13, 18 and 23, leaving 12
        // digits to reach 36.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

std::vector<Browser::ProfileFields> safariProfiles(const Browser& browser) {
    QHash<QString, QString> names;
    for (const Row& row :
         rowsOrNone(browser.data() + QStringLiteral("/SafariTabs.db"),
                    QStringLiteral(
                        "SELECT external_uuid, title FROM bookmarks WHERE parent = 0 AND type = 1 AND subtype = 2")))
        names.insert(Text::upper(row.text(0)), row.text(1));

    std::vector<Browser::ProfileFields> profiles;
    // The default profile is added without any check on disk, so the list is never empty and
    // always starts with it.
    profiles.push_back({QStringLiteral("Default"), QStringLiteral("Personal"), QString(), QString(), defaultFolder(),
                        std::nullopt, std::nullopt});

    const QString parent = browser.data() + QStringLiteral("/Profiles");
    QStringList folders = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Sorting here fixes the order of the profiles independently of the order entryList gives.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    for (const QString& folder : folders) {
        const QString path = parent + u'/' + folder;
        if (!isUuidText(folder) || !QFileInfo::exists(path + QStringLiteral("/History.db")))
            continue;
        // A folder without a row in the database is still listed, named by its first four
        // characters: one starting "1a2b" becomes "Profile 1a2b".
        const QString name = names.value(Text::upper(folder), QStringLiteral("Profile ") + folder.left(4));
        profiles.push_back({folder, name, QString(), QString(), path, std::nullopt, std::nullopt});
    }
    return profiles;
}

// Reads all visits first and indexes them by id, because a redirect is followed backwards from the
// page it ended on. Each row with a host then becomes either a step (redirected onwards or failed)
// or a visit, with its title and redirect origin.
FactsPtr loadSafari(const Profile& profile) {
    auto facts = std::make_shared<Facts>();
    const QString database = profile.path() + QStringLiteral("/History.db");
    if (!QFileInfo::exists(database)) {
        // A folder that cannot even be listed means Safari's data is closed to us.
        QDir folder(profile.path());
        // A missing History.db in a folder that can be listed simply means an empty history and is
        // not noted as unreadable.
        if (!folder.exists() || !folder.isReadable())
            facts->unreadable.append(database);
        return facts;
    }

    const std::vector<Row> visits =
        visitRows(*facts, database, Family::safari,
                  QStringLiteral("SELECT v.id, v.visit_time, i.url, v.title, v.redirect_source, "
                                 "v.redirect_destination, v.load_successful FROM history_visits v "
                                 "JOIN history_items i ON i.id = v.history_item WHERE "),
                  QStringLiteral(" ORDER BY v.id"));

    // Holds pointers into visits, which must therefore stay unchanged until the loop below is
    // done.
    QHash<qint64, const Row*> byId;
    for (const Row& row : visits)
        byId.insert(row.asInt(0), &row);
    const auto present = [](const Row& row, std::size_t column) {
        return column < row.values.size() && row.values[column].has_value();
    };

    QHash<QString, QHash<QString, qint64>> redirects;
    AddressBook book;
    for (const Row& row : visits) {
        // visit_time counts from the property list reference date; adding that date gives seconds
        // since 1970.
        const double time = row.asReal(1) + PropertyList::referenceDate;
        // Done before the host check, so a row without a host still moves the start of the
        // history.
        facts->historyStart = std::min(facts->historyStart, time);
        const AddressBook::Entry entry = book.entry(row.text(2));
        if (!entry.host)
            continue;
        const QString& address = entry.address;
        const QString& host = *entry.host;
        // The step records how many visits precede it, which keeps its place in the sequence:
        // after three stored visits it gets 3, and so do further steps until the next visit.
        if (present(row, 5) || row.asInt(6) == 0) {
            // the load went on to another page, or failed
            facts->steps.append(Step{Visit{time, address, host, VisitKind::other}, facts->visits.size()});
            continue;
        }
        // Walks back to the first page of the chain. If visit 3 came from 2 and 2 from 1, the pair
        // counted is the host of 1 with the host of 3; the host of 2 takes no part.
        if (present(row, 4) && byId.contains(row.asInt(4))) {
            const Row* current = byId.value(row.asInt(4));
            QSet<qint64> seen{current->asInt(0)};
            // Stops where a visit has no source, the source is not among the rows, its id was
            // already seen, or the step limit is reached.
            for (int steps = 0; steps < maxRedirectSteps && present(*current, 4) && byId.contains(current->asInt(4))
                 && !seen.contains(current->asInt(4));
                 ++steps) {
                current = byId.value(current->asInt(4));
                seen.insert(current->asInt(0));
            }
            const auto origin = hostOf(current->text(2));
            // A redirect within one host, such as from one path to another, is not counted.
            if (origin && *origin != host)
                redirects[*origin][host] += 1;
        }
        facts->visits.append(Visit{time, address, host, VisitKind::other});
        const QString title = row.text(3);
        // Rows come in id order, so the last title that is not empty wins for an address.
        if (!title.isEmpty())
            facts->titles.insert(address, title);
    }
    facts->redirects = std::move(redirects);
    return facts;
}

// Goes from each profile row to the folder named by its server_id and takes one identifier from
// the extension list there. The result carries external_uuid as stored, while the key is
// upper-cased, so look-ups must upper-case theirs too.
QHash<QString, QString> safariExtensionProfiles(const Browser& browser) {
    QHash<QString, QString> result;
    for (const Row& row : rowsOrNone(
             browser.data() + QStringLiteral("/SafariTabs.db"),
             QStringLiteral(
                 "SELECT external_uuid, server_id FROM bookmarks WHERE parent = 0 AND type = 1 AND subtype = 2"))) {
        const QString uuid = row.text(0);
        const QString server = row.text(1);
        // Both are checked as UUIDs, so the server id is one plain folder name.
        if (!isUuidText(uuid) || !isUuidText(server))
            continue;
        const auto plist = PropertyList::read(browser.data() + QStringLiteral("/Profiles/") + server
                                              + QStringLiteral("/WebExtensions/Extensions.plist"));
        if (!plist || plist->typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entries = plist->toMap();
        QStringList keys = entries.keys();
        // Our own extension's entries first: its profile identifier is the one it will send.
        std::stable_partition(keys.begin(), keys.end(),
                              [](const QString& key) { return key.startsWith(BuildInfo::bundleIdentifier); });
        // The first entry with a text identifier settles this profile. Entries that are not maps
        // or lack one are passed over.
        for (const QString& key : keys) {
            const QVariant value = entries.value(key);
            if (value.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariant identifier = value.toMap().value(QStringLiteral("ProfileIdentifier"));
            if (identifier.typeId() == QMetaType::QString) {
                result.insert(Text::upper(identifier.toString()), uuid);
                break;
            }
        }
    }
    return result;
}
