/*
 * Gathers what a Chromium profile's files tell about the user's sites into one Facts object.
 * loadChromium runs the readers one after another, each adding to the same object, so a store that
 * gives nothing leaves the others' results intact. Sign-in hints come from two stores and are
 * collected in a separate map, which is moved into the facts once both are read. Web addresses
 * used as keys in Preferences are mostly brought to one form by originOf, and sites are compared
 * through hostOf and siteOf. History is the one reader with state from row to row and depends on
 * the order of its visits.
 */
#include "BrowserData/Chromium/ChromiumReader.h"

#include "Base/Numbers.h"
#include "Base/ReadFile.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/TextTable.h"
#include "Base/Url.h"
#include "BrowserData/Chromium/ChromiumFormat.h"
#include "Platform/Clock.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// Load types inside frames are no page visits of their own.
bool isSubframe(qint64 core) {
    return core == 3 || core == 4;
}

// Flags above the low 8 bits of a transition. A visit without redirects carries both, the middle
// of a redirect chain neither: 0x30000001 is a complete chain of one visit with core 1.
constexpr qint64 chainStartBit = 0x10000000;
constexpr qint64 chainEndBit = 0x20000000;

// A missing or unsuitable member gives an empty object, so lookups can be nested without a test at
// each level.
QJsonObject member(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toObject();
}

using Signins = QHash<QString, QSet<QString>>;

// Takes several independent groups of site settings from one file. Entries that don't have the
// expected shape are passed over singly, and sign-in hints go to signins by site, where several
// hosts of a site share one set of sources.
void readPreferences(const QString& folder, double now, Facts& facts, Signins& signins) {
    const QJsonObject root = readJsonObject(folder + QStringLiteral("/Preferences")).value_or(QJsonObject());
    const QJsonObject exceptions = member(member(member(root, "profile"), "content_settings"), "exceptions");

    const QJsonObject engagement = objectOfObjects(exceptions.value(QLatin1String("site_engagement")));
    for (auto it = engagement.begin(); it != engagement.end(); ++it) {
        const auto origin = originOf(it.key());
        const QJsonValue setting = it.value().toObject().value(QLatin1String("setting"));
        if (!origin || !setting.isObject())
            continue;
        const QJsonValue raw = setting.toObject().value(QLatin1String("rawScore"));
        if (!raw.isDouble() || !(raw.toDouble() > 0))
            continue;
        const QJsonValue lastValue = setting.toObject().value(QLatin1String("lastEngagementTime"));
        const qint64 last = lastValue.isDouble() ? toInt64(lastValue.toDouble()) : 0;
        // Without a last time the age counts from 1970, which decays the score to practically
        // nothing. For a known time, a raw score of 10 from 7200 seconds ago has the exponent 1
        // and becomes 9.84.
        double age = last != 0 ? now - ChromiumFormat::time(last) : now;
        // A last time in the future, as after a clock change, would make the exponent negative and
        // raise the score above its raw value.
        if (!(age > 0))
            age = 0;
        // The browser's own decay: the score loses 1.6 % every two hours.
        facts.engagement.insert(*origin, raw.toDouble() * std::pow(0.984, (age / 3600) * 0.5));
    }

    const QJsonObject media = objectOfObjects(exceptions.value(QLatin1String("media_engagement")));
    for (auto it = media.begin(); it != media.end(); ++it) {
        const auto origin = originOf(it.key());
        const QJsonValue setting = it.value().toObject().value(QLatin1String("setting"));
        if (!origin || !setting.isObject())
            continue;
        const QJsonValue playsValue = setting.toObject().value(QLatin1String("mediaPlaybacks"));
        const qint64 plays = playsValue.isDouble() ? toInt64(playsValue.toDouble()) : 0;
        if (plays >= 1)
            facts.media.insert(*origin, plays);
    }

    const QJsonObject pairs =
        objectOfObjects(member(root, "protocol_handler").value(QLatin1String("allowed_origin_protocol_pairs")));
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        const auto origin = originOf(it.key());
        const auto host = origin ? hostOf(*origin) : std::nullopt;
        if (!host)
            continue;
        const QJsonObject schemes = it.value().toObject();
        for (auto scheme = schemes.begin(); scheme != schemes.end(); ++scheme) {
            // Only a literal true grants the permission. Lowering the scheme's case merges
            // spellings that differ in nothing else into one set.
            if (scheme.value() == QJsonValue(true))
                facts.appsAllowed[Text::lower(scheme.key())].insert(*host);
        }
    }

    const QJsonObject oauth = member(member(root, "login_detection"), "oauth_signed_in_origins");
    // The key alone counts here; its value is not looked at.
    for (auto it = oauth.begin(); it != oauth.end(); ++it) {
        const auto host = hostOf(it.key());
        if (host)
            signins[siteOf(*host)].insert(QStringLiteral("oauth"));
    }

    const QJsonObject idps = objectOfObjects(exceptions.value(QLatin1String("fedcm_idp_signin")));
    for (auto it = idps.begin(); it != idps.end(); ++it) {
        const QJsonValue chosen = member(it.value().toObject(), "setting").value(QLatin1String("chosen-objects"));
        const QJsonArray objects = listOfObjects(chosen);
        const auto origin = originOf(it.key());
        const auto host = origin ? hostOf(*origin) : std::nullopt;
        if (!host)
            continue;
        // One account marked as signed in is enough for the whole provider.
        const bool signedIn = std::any_of(objects.begin(), objects.end(), [](const QJsonValue& object) {
            return object.toObject().value(QLatin1String("idp-signin-status")) == QJsonValue(true);
        });
        if (signedIn)
            signins[siteOf(*host)].insert(QStringLiteral("login-status"));
    }
}

// What the visits of one address row share: the row is read once, and turned into an address
// the first time a visit names it rather than for each of its visits.
struct StoredAddress {
    QByteArray text;    // as stored
    QByteArray title;   // as stored
    // Needed besides host, since an address without a host is also a finished result and must not
    // be worked out again.
    bool made = false;
    QString address;
    std::optional<QString> host;
    // A running number of page visits, not a time; -1 means that no page visit has named this row
    // while it had a title.
    qint64 titledAt = -1;   // the last page visit, which gives the address its title
};

// Visits that end a redirect chain outside a frame become page visits; the others become steps.
// Redirects and titles are gathered in local variables and reach the facts only once the whole
// history has been read.
void readHistory(const QString& folder, Facts& facts) {
    const QString location = folder + QStringLiteral("/History");
    // The visits name their address rows by id. The rows are read whole first, rather than joined
    // to every visit: a visit then costs three numbers, and its address is found by its id.
    QHash<qint64, StoredAddress> pages;
    // Has to run before the visits are read: readVisit drops a visit whose id is not in the map.
    const auto readAddresses = [&pages](const DatabaseCopy& history) {
        history.forEachRow(QStringLiteral("SELECT id, url, title FROM urls"), {}, [&pages](const RowView& row) {
            StoredAddress page;
            page.text = row.text(1).toByteArray();
            page.title = row.text(2).toByteArray();
            pages.insert(row.asInt(0), std::move(page));
        });
    };
    // The condition is left open for eachVisitRow to complete; the order is passed separately.
    const QString select = QStringLiteral("SELECT v.visit_time, v.transition, v.url FROM visits v WHERE ");
    // Carries over from row to row: the host on which the latest redirect chain began.
    std::optional<QString> chainStartHost;
    QHash<QString, QHash<QString, qint64>> redirects;
    qint64 visitNumber = 0;
    const auto readVisit = [&](const RowView& row) {
        const auto page = pages.find(row.asInt(2));
        if (page == pages.end())
            return;   // a visit of no address row
        const double time = ChromiumFormat::time(row.asInt(0));
        const qint64 transition = row.asInt(1);
        const qint64 core = transition & 0xFF;
        // Done before the host is looked at, so visits to addresses without one also extend the
        // known span of history.
        facts.historyStart = std::min(facts.historyStart, time);
        if (!page->made) {
            // Two rows with the same text give the same address and host.
            page->address = QString::fromUtf8(page->text);
            page->host = hostOf(page->address);
            page->made = true;
        }
        if (!page->host)
            return;
        const QString& address = page->address;
        const QString& host = *page->host;
        const bool startsChain = (transition & chainStartBit) != 0;
        if (startsChain && !(chainStartHost && sameText(*chainStartHost, host)))
            chainStartHost = host;
        // The step stores the number of page visits so far, which is the index the next page visit
        // will get. If a.example redirects to b.example after 5 page visits, the step for
        // a.example holds 5 and b.example becomes visits[5].
        if (!(transition & chainEndBit) || isSubframe(core)) {
            facts.steps.append(
                Step{Visit{time, address, host, core == 7 ? VisitKind::form : VisitKind::other}, facts.visits.size()});
            return;
        }
        // Counts a redirect from the first host of a chain to its last; hosts between them are not
        // counted. A visit that both starts and ends its chain is no redirect.
        if (chainStartHost && !sameText(*chainStartHost, host) && !startsChain)
            redirects[*chainStartHost][host] += 1;
        facts.visits.append(Visit{time, address, host, ChromiumFormat::kind(core)});
        ++visitNumber;
        if (!page->title.isEmpty())
            page->titledAt = visitNumber;
    };
    // The sizes and the start are noted so that the lists, which may already hold entries, can be
    // cut back to exactly this state.
    const qsizetype visitsBefore = facts.visits.size();
    const qsizetype stepsBefore = facts.steps.size();
    const qsizetype unreadableBefore = facts.unreadable.size();
    const double startBefore = facts.historyStart;
    // Ordering by id keeps the visits of a chain in sequence, on which the chain's starting host,
    // the steps' indexes and the title numbers rely.
    eachVisitRow(facts, location, Family::chromium, select, QStringLiteral(" ORDER BY v.id"), readAddresses, readVisit);
    // A new entry in unreadable is the sign of failure. Redirects and titles need no undoing, as
    // they have not been stored yet.
    if (facts.unreadable.size() > unreadableBefore) {
        // A history refused part way through gives nothing, not the rows read before it was.
        facts.visits.resize(visitsBefore);
        facts.steps.resize(stepsBefore);
        facts.historyStart = startBefore;
        return;
    }
    facts.redirects = std::move(redirects);

    // Each address keeps the title of its last titled visit; two address rows can read the same (the
    // same text twice, or bytes that are no UTF-8), so they are taken in the order of those visits.
    std::vector<const StoredAddress*> titled;
    // The pointers stay valid because the map is not changed from here on; as_const keeps the loop
    // from detaching it.
    for (const StoredAddress& page : std::as_const(pages)) {
        if (page.titledAt >= 0)
            titled.push_back(&page);
    }
    std::sort(titled.begin(), titled.end(),
              [](const StoredAddress* a, const StoredAddress* b) { return a->titledAt < b->titledAt; });
    // A later insert replaces an earlier one: if two rows read the same and were last titled at
    // visits 3 and 9, the title of visit 9 remains.
    for (const StoredAddress* page : titled)
        facts.titles.insert(page->address, QString::fromUtf8(page->title));
}

// Prefers the cookie file in the Network folder and falls back to the one directly in the profile.
// The cookies are filtered by top-level site, and their lengths are estimates derived from the
// stored size.
void readCookies(const QString& folder, Facts& facts) {
    QString location = folder + QStringLiteral("/Network/Cookies");
    if (!QFileInfo(location).isFile())
        location = folder + QStringLiteral("/Cookies");
    // Only the enciphered value's length is read, never the value.
    const auto found =
        rows(facts, location,
             QStringLiteral("SELECT host_key, name, creation_utc, expires_utc, has_expires, is_httponly, "
                            "length(encrypted_value), top_frame_site_key, "
                            "(SELECT value FROM meta WHERE key = 'version') FROM cookies"));
    if (found.empty())
        return;
    // Newer databases prefix each enciphered value with a 32-byte hash of its host.
    bool parsed = false;
    // The subquery repeats the same version on every row, so the first row suffices. A missing or
    // non-numeric version is treated like an old one.
    const qint64 version = found.front().text(8).toLongLong(&parsed);
    // The 36 is the 32 bytes of the hash plus the 4 taken off in both cases: a stored length of 60
    // gives 24 from version 24 on and 56 before.
    const qint64 correction = parsed && version >= 24 ? -36 : -4;
    for (const Row& row : found) {
        const QString host = cookieHost(row.text(0));
        const QString top = row.text(7);
        if (!top.isEmpty() && siteOf(hostOf(top).value_or(QString())) != siteOf(host))
            continue;   // kept for another top-level site
        const qint64 length = row.asInt(6);
        // A value too short for the correction counts as 0, never as a negative length.
        const qint64 chars = length < 1 || length + correction < 1 ? 0 : length + correction;
        Cookie cookie;
        cookie.host = host;
        cookie.name = row.text(1);
        cookie.created = ChromiumFormat::time(row.asInt(2));
        // A cookie without an expiry keeps the default of the field instead of a converted time.
        if (row.asInt(4) != 0)
            cookie.expires = ChromiumFormat::time(row.asInt(3));
        cookie.httpOnly = row.asInt(5) != 0;
        cookie.chars = chars;
        facts.cookies.append(cookie);
    }
}

void readLogins(const QString& folder, Facts& facts) {
    // Realms and times only: user names and passwords are never selected.
    for (const char* file : {"/Login Data", "/Login Data For Account"}) {
        // With several arguments SQLite's max compares within one row, so the query gives one time
        // per login, not one for the table. Entries from both files are added without merging
        // duplicates.
        const auto found =
            rows(facts, folder + QLatin1String(file),
                 QStringLiteral("SELECT signon_realm, max(date_last_used, date_last_filled, date_created) "
                                "FROM logins WHERE blacklisted_by_user = 0"));
        for (const Row& row : found) {
            const QString realm = row.text(0);
            if (!realm.startsWith(u"http"))
                continue;   // an app's realm, not a site
            const auto host = hostOf(realm);
            if (host)
                facts.savedLogins.append(SavedLogin{*host, ChromiumFormat::time(row.asInt(1))});
        }
    }
}

}

// Gives an http or https origin in one spelling, so that it can serve as a key; other schemes and
// patterns without a host give nothing.
std::optional<QString> originOf(QStringView pattern) {
    // "primary,secondary": the primary pattern is the first piece that is not empty.
    QStringView first;
    for (QStringView piece : pattern.split(u',')) {
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    }
    const auto url = Url::parse(first);
    if (!url || !url->scheme())
        return std::nullopt;
    const QString scheme = *url->scheme();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    const auto host = hostOf(*url);
    if (!host || host->isEmpty())
        return std::nullopt;
    QString origin = scheme + QStringLiteral("://") + *host;
    // The default port is left out, so an https origin with :443 and one without a port get the
    // same key, while :8443 is kept.
    if (const auto port = url->port();
        port && !(scheme == u"https" && *port == 443) && !(scheme == u"http" && *port == 80))
        origin += u':' + QString::number(*port);
    return origin;
}

FactsPtr loadChromium(const Profile& profile) {
    auto facts = std::make_shared<Facts>();
    // Taken once, so that the scores of all origins are decayed to the same moment.
    const double now = Clock::now();
    const QString folder = profile.path();

    Signins signins;
    readPreferences(folder, now, *facts, signins);
    for (const Row& row : rows(*facts, folder + QStringLiteral("/Device Bound Sessions"),
                               QStringLiteral("SELECT key FROM dbsc_session_tbl"))) {
        const QString key = row.text(0);
        // A key that yields no host is used as it stands.
        signins[siteOf(hostOf(key).value_or(key))].insert(QStringLiteral("device-bound"));
    }
    // Both sources must have been read by now; anything added to the map after the move would not
    // reach the facts.
    facts->browserSignins = std::move(signins);

    for (const Row& row : rows(*facts, folder + QStringLiteral("/Shortcuts"),
                               QStringLiteral("SELECT text, url, number_of_hits FROM omni_box_shortcuts")))
        facts->typed.append(Typed{row.text(0), row.text(1), row.asInt(2)});

    readHistory(folder, *facts);
    readCookies(folder, *facts);
    readLogins(folder, *facts);

    // Sites without a recorded assertion have no time above 0 and are left out by the query
    // itself.
    for (const Row& row : rows(*facts, folder + QStringLiteral("/DIPS"),
                               QStringLiteral("SELECT site, last_web_authn_assertion_time FROM bounces "
                                              "WHERE last_web_authn_assertion_time > 0")))
        facts->passkeys.append(Passkey{ChromiumFormat::time(row.asInt(1)), row.text(0)});
    return facts;
}
