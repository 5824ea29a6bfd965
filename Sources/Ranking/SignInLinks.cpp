/*
 * Recognises links that take part in a sign-in from their text alone, and finds the profiles that
 * visited a site lately. The link tests parse the address and look at its path, query items and
 * fragment. recentVisitors takes the profiles one at a time: historyRead supplies the query and
 * cut-off in the browser family's own schema and clock, the query runs on a copy of the database,
 * and the newest matching visit becomes an age in seconds.
 */
#include "Ranking/SignInLinks.h"

#include "Base/Database.h"
#include "Base/Numbers.h"
#include "Base/Regex.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/Chromium/ChromiumFormat.h"
#include "BrowserData/Facts.h"
#include "Platform/Clock.h"
#include "Platform/PropertyList.h"

#include <algorithm>

namespace {

// A one-time token is at least this many user-perceived characters long.
constexpr qsizetype tokenLength = 20;

// Words that name a sign-in step, matched anywhere in the path and query item names.
const std::optional<Regex>& signInWords() {
    // Compiled once, on first use. These match inside longer words too, "auth" in "author" for
    // one, which is why looksLikeSignInLink also asks for a long token.
    static const std::optional<Regex> words =
        Regex::compile(QStringLiteral("magic|verif|confirm|sign-?_?in|log-?_?in|auth|callback|token|otp|passwordless"
                                      "|email-?_?link"),
                       true);
    return words;
}

// Names must match exactly, capitals included.
bool hasItemNamed(const std::vector<Url::QueryItem>& items, QStringView name) {
    return std::any_of(items.begin(), items.end(), [name](const Url::QueryItem& item) { return item.name == name; });
}

}

bool isOAuthStart(const Url& url) {
    const auto items = url.queryItems().value_or(std::vector<Url::QueryItem>());
    return hasItemNamed(items, u"client_id")
        && (hasItemNamed(items, u"redirect_uri") || hasItemNamed(items, u"response_type"));
}

bool looksLikeSignInLink(const QString& link) {
    const auto url = Url::parse(link);
    // Tested first, because a path such as "/authorize" with a long client_id value would pass
    // both tests below.
    if (!url || isOAuthStart(*url))
        return false;

    const QString path = url->path();
    const auto items = url->queryItems().value_or(std::vector<Url::QueryItem>());
    QStringList names;
    for (const auto& item : items)
        names.append(item.name);
    const auto& words = signInWords();
    // The space keeps a word from forming across the end of the path and the first name. Should
    // the pattern fail to compile, no link qualifies.
    if (!words || !words->contains(QString(path + u' ' + names.join(u' '))))
        return false;

    QStringList tokens;
    for (const auto& item : items) {
        // An item may have a name but no value.
        if (item.value)
            tokens.append(*item.value);
    }
    // Each segment is measured by itself, so "/verify/" followed by 24 characters passes, while
    // many short segments do not add up.
    tokens += path.split(u'/', Qt::SkipEmptyParts);
    if (const auto fragment = url->fragment())
        tokens.append(*fragment);
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const QString& token) { return Text::graphemeCount(token) >= tokenLength; });
}

bool isAppSignInLink(const QString& link) {
    const auto url = Url::parse(link);
    if (!url)
        return false;
    if (isOAuthStart(*url))
        return true;
    if (hasItemNamed(url->queryItems().value_or(std::vector<Url::QueryItem>()), u"user_code"))
        return true;
    // Matches anywhere in the path, so "/login/device" and "/devices" both count.
    return Text::lower(url->path()).contains(u"device");
}

namespace {

// One family's history read: where the database lies, the statement (select, the family's
// thisMacOnly condition, then since), the cut-off in the family's own clock (an integer where the
// column holds integers, so it compares alike), and a row's time in seconds since 1970.
struct HistoryRead {
    QString location;
    QString select;
    Family family;
    QString since;
    SqlValue cutoff;
    // A plain function pointer, so the lambdas given to it cannot capture; null marks a read that
    // recentVisitors skips.
    double (*time)(const Row&);
};

HistoryRead historyRead(const Profile& profile, double cutoff) {
    const Family family = profile.browser().family();
    switch (family) {
    // Chromium counts microseconds from 1601, which is 11644473600 seconds before 1970, so the
    // cut-off is shifted before it is scaled.
    case Family::chromium: {
        const QString location = profile.path() + QStringLiteral("/History");
        return {location,
                QStringLiteral("SELECT u.url, v.visit_time FROM visits v JOIN urls u ON u.id = v.url WHERE "),
                family,
                QStringLiteral(" AND v.visit_time > ?1"),
                SqlValue(toInt64((cutoff + 11644473600.0) * 1e6)),
                [](const Row& row) { return ChromiumFormat::time(row.asInt(1)); }};
    }
    // Firefox counts microseconds from 1970: a cut-off of 1.5 seconds is bound as 1500000.
    case Family::firefox: {
        const QString location = profile.path() + QStringLiteral("/places.sqlite");
        return {location,
                QStringLiteral("SELECT p.url, v.visit_date FROM moz_historyvisits v JOIN moz_places p "
                               "ON p.id = v.place_id WHERE "),
                family,
                QStringLiteral(" AND v.visit_date > ?1"),
                SqlValue(toInt64(cutoff * 1e6)),
                [](const Row& row) { return double(row.asInt(1)) / 1e6; }};
    }
    // Safari stores seconds as a real number from a later reference date, subtracted from the
    // cut-off here and added back to each row's time.
    case Family::safari: {
        const QString location = profile.path() + QStringLiteral("/History.db");
        return {location,
                QStringLiteral("SELECT i.url, v.visit_time FROM history_visits v JOIN history_items i "
                               "ON i.id = v.history_item WHERE "),
                family,
                QStringLiteral(" AND v.visit_time > ?1"),
                SqlValue(cutoff - PropertyList::referenceDate),
                [](const Row& row) { return row.asReal(1) + PropertyList::referenceDate; }};
    }
    }
    return {};
}

}

std::vector<RecentVisitor> recentVisitors(const std::vector<ProfilePtr>& profiles, const QString& site, double within) {
    // Read once, so that all ages are measured from the same moment and can be compared.
    const double now = Clock::now();
    const double cutoff = now - within;
    std::vector<RecentVisitor> visitors;
    for (const ProfilePtr& profile : profiles) {
        const HistoryRead read = historyRead(*profile, cutoff);
        if (!read.time)
            continue;
        std::vector<Row> rows;
        try {
            // The sync column is looked up on the copy that is read.
            const DatabaseCopy history(read.location);
            rows = history.query(read.select + thisMacOnly(history, read.family) + read.since, {read.cutoff});
        } catch (const ReadError&) {
            continue;   // a locked history only leaves this profile out
        }
        // Stays empty when no visit matches, which a starting value of 0 could not tell from a
        // real time.
        std::optional<double> latest;
        for (const Row& row : rows) {
            const auto url = Url::parse(row.text(0));
            if (!url)
                continue;
            const auto host = hostOf(*url);
            // The query returns visits to all sites since the cut-off; the site is matched here
            // because siteOf cannot run inside the SQL.
            if (!host || host->isEmpty() || siteOf(*host) != site)
                continue;
            const double time = read.time(row);
            // The rows come in no promised order, so the newest is found by comparing.
            latest = latest ? std::max(*latest, time) : time;
        }
        if (latest)
            visitors.push_back({profile, now - *latest});
    }
    std::stable_sort(visitors.begin(), visitors.end(),
                     [](const RecentVisitor& a, const RecentVisitor& b) { return a.ago < b.ago; });
    return visitors;
}
