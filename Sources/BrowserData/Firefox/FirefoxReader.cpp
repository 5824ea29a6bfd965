#include "BrowserData/Firefox/FirefoxReader.h"

#include "Base/Numbers.h"
#include "Base/ReadFile.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace {

// Visit types: embedded loads, downloads and frame loads are no visits of a page; 5 and 6 are
// the permanent and temporary redirects.
bool isSkipped(qint64 type) {
    return type == 4 || type == 7 || type == 8;
}
bool isRedirect(qint64 type) {
    return type == 5 || type == 6;
}

// A damaged or cyclic chain of from_visit links must not loop.
constexpr int maxRedirectSteps = 20;

void loadFirefoxHistory(Facts& facts, const QString& places) {
    const std::vector<Row> visits =
        visitRows(facts, places, Family::firefox,
                  QStringLiteral("SELECT v.id, v.from_visit, v.visit_date, v.visit_type, p.url, p.title "
                                 "FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id WHERE "),
                  QStringLiteral(" ORDER BY v.id"));

    QHash<qint64, const Row*> byId;
    QSet<qint64> redirectSources;
    for (const Row& row : visits) {
        byId.insert(row.asInt(0), &row);
        if (isRedirect(row.asInt(3)))
            redirectSources.insert(row.asInt(1));
    }

    QHash<QString, QHash<QString, qint64>> redirects;
    AddressBook book;
    for (const Row& row : visits) {
        const double time = double(row.asInt(2)) / 1e6;
        const qint64 type = row.asInt(3);
        facts.historyStart = std::min(facts.historyStart, time);
        const AddressBook::Entry entry = book.entry(row.text(4));
        const QString& address = entry.address;
        const auto& host = entry.host;
        if (!host)
            continue;
        if (redirectSources.contains(row.asInt(0)) || isSkipped(type)) {
            facts.steps.append(Step{Visit{time, address, *host, VisitKind::other}, facts.visits.size()});
            continue;
        }
        if (isRedirect(type) && byId.contains(row.asInt(1))) {
            const Row* current = byId.value(row.asInt(1));
            for (int steps = 0;
                 isRedirect(current->asInt(3)) && byId.contains(current->asInt(1)) && steps < maxRedirectSteps; ++steps)
                current = byId.value(current->asInt(1));
            const auto origin = hostOf(current->text(4));
            if (origin && *origin != *host)
                redirects[*origin][*host] += 1;
        }
        const VisitKind kind = type == 2 || type == 3 ? VisitKind::typed
            : type == 1                               ? VisitKind::link
                                                      : VisitKind::other;
        facts.visits.append(Visit{time, address, *host, kind});
        const QString title = row.text(5);
        if (!title.isEmpty())
            facts.titles.insert(address, title);
    }
    facts.redirects = std::move(redirects);

    for (const Row& row : rows(facts, places,
                               QStringLiteral("SELECT i.input, p.url, i.use_count FROM moz_inputhistory i "
                                              "JOIN moz_places p ON p.id = i.place_id")))
        facts.typed.append(Typed{row.text(0), row.text(1), toInt64(row.asReal(2))});
}

void readHandlers(const QString& folder, Facts& facts) {
    const QJsonObject root = readJsonObject(folder + QStringLiteral("/handlers.json")).value_or(QJsonObject());
    const QJsonObject schemes = objectOfObjects(root.value(QLatin1String("schemes")));
    for (auto it = schemes.begin(); it != schemes.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.isEmpty() || entry.value(QLatin1String("ask")) != QJsonValue(false))
            continue;
        const QJsonValue actionValue = entry.value(QLatin1String("action"));
        const qint64 action = actionValue.isDouble() ? toInt64(actionValue.toDouble()) : 0;
        // 2: a chosen app handles the scheme; 4: the system's default app does.
        if (action == 2 || action == 4)
            facts.appsAllowed[Text::lower(it.key())].insert(QStringLiteral("*"));
    }
}

void readCookies(const QString& folder, std::optional<qint64> container, Facts& facts) {
    static const QRegularExpression contextPattern(QStringLiteral("userContextId=(\\d+)"));
    static const QRegularExpression partitionPattern(QStringLiteral("partitionKey=\\(\\w+,([^,)]+)"));
    const auto found =
        rows(facts, folder + QStringLiteral("/cookies.sqlite"),
             QStringLiteral("SELECT host, name, creationTime, expiry, isHttpOnly, length(value), originAttributes "
                            "FROM moz_cookies"));
    for (const Row& row : found) {
        const QString host = cookieHost(row.text(0));
        const QString attributes = row.text(6);

        std::optional<qint64> number;
        if (const auto match = contextPattern.match(attributes); match.hasMatch()) {
            bool ok = false;
            const qint64 parsed = match.captured(1).toLongLong(&ok);
            if (ok)
                number = parsed;
        }
        if (number ? (!container || *number != *container) : container.has_value())
            continue;
        // A cookie set inside a frame of another site belongs to that other site.
        if (const auto match = partitionPattern.match(attributes);
            match.hasMatch() && siteOf(match.captured(1)) != siteOf(host))
            continue;

        Cookie cookie;
        cookie.host = host;
        cookie.name = row.text(1);
        cookie.created = double(row.asInt(2)) / 1e6;
        const qint64 expiry = row.asInt(3);
        cookie.expires = expiry > 100000000000LL ? double(expiry) / 1000 : double(expiry);
        cookie.httpOnly = row.asInt(4) != 0;
        cookie.chars = std::max<qint64>(0, row.asInt(5));
        facts.cookies.append(cookie);
    }
}

void readLogins(const QString& folder, Facts& facts) {
    const QJsonObject root = readJsonObject(folder + QStringLiteral("/logins.json")).value_or(QJsonObject());
    const QJsonArray logins = listOfObjects(root.value(QLatin1String("logins")));
    const auto number = [](const QJsonObject& object, const char* name) {
        const QJsonValue value = object.value(QLatin1String(name));
        return value.isDouble() ? value.toDouble() : 0.0;
    };
    // Only where and when: user names and passwords stay unread.
    for (const QJsonValue& item : logins) {
        const QJsonObject login = item.toObject();
        const auto host = hostOf(login.value(QLatin1String("hostname")).toString());
        if (!host)
            continue;
        const double time = std::max(number(login, "timeLastUsed"), number(login, "timeCreated")) / 1000;
        facts.savedLogins.append(SavedLogin{*host, time});
    }
}

}

FactsPtr loadFirefox(const Profile& profile) {
    auto facts = std::make_shared<Facts>();
    const QString folder = profile.path();
    // History and logins belong to the whole profile, not to its containers.
    if (!profile.container())
        loadFirefoxHistory(*facts, folder + QStringLiteral("/places.sqlite"));
    readHandlers(folder, *facts);
    readCookies(folder, profile.container(), *facts);
    if (!profile.container())
        readLogins(folder, *facts);
    return facts;
}
