#pragma once

#include "Base/Database.h"
#include "BrowserData/Profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

// How a visit or a tab began.
enum class VisitKind { typed, link, form, outside, other };

struct Visit {
    double time = 0;   // seconds since 1970
    QString url;       // as the browser stored it
    QString host;      // lower-case host of url
    VisitKind kind = VisitKind::other;
};
// Histories hold hundreds of thousands of visits: a growing list moves them as bytes rather than
// copying each (and touching the counts of the texts they share).
Q_DECLARE_TYPEINFO(Visit, Q_RELOCATABLE_TYPE);

// A history row with a host that is no page visit: a step of a redirect chain, a load inside a
// frame, a download, a load that failed. Page visits are kept once, in Facts::visits; the steps
// say where they fell between them.
struct Step {
    Visit visit;                  // kind form for a submitted form, else other
    qsizetype visitsBefore = 0;   // page visits of the history that came before it
};

struct Typed {
    QString text;   // what was typed into the address bar
    QString url;    // where it led
    qint64 hits = 0;
};

// Names and sizes only: a cookie's value is never read.
struct Cookie {
    QString host;   // domain without leading or trailing dots
    QString name;
    double created = 0;              // 0 when the browser keeps no time
    std::optional<double> expires;   // none for a cookie that ends with the browser session
    bool httpOnly = false;
    qint64 chars = 0;   // length of the value, estimated where it is enciphered
};

struct Passkey {
    double time = 0;
    QString host;
};

struct SavedLogin {
    QString host;
    double time = 0;   // latest of last use, last fill and creation
};

struct Bookmark {
    QString url;        // exactly as the browser stores it
    QString title;      // "" when the store has none
    double added = 0;   // 0 when the store has no time
};

// Everything read from one profile's files. Filled by exactly one loader, then only read.
struct Facts {
    QHash<QString, double> engagement;   // origin -> decayed engagement score
    QHash<QString, qint64> media;        // origin -> media playbacks (>= 1)
    QList<Typed> typed;
    QList<Visit> visits;                                // page visits, then tab pages
    QList<Step> steps;                                  // the other rows with a host; see forEachHop
    QHash<QString, QHash<QString, qint64>> redirects;   // start host -> end host -> count
    QHash<QString, QString> titles;                     // address -> last non-empty title
    QList<Cookie> cookies;
    QHash<QString, QSet<QString>> browserSignins;   // site -> "oauth", "login-status", ...
    QList<Passkey> passkeys;
    QList<SavedLogin> savedLogins;
    QHash<QString, QSet<QString>> appsAllowed;   // scheme -> hosts, "*" for every host
    double historyStart = std::numeric_limits<double>::infinity();
    qint64 fromTabs = 0;   // visits the tab merge added
    std::optional<double> historyStopped;
    QList<Bookmark> bookmarks;   // only when asked for
    QStringList unreadable;      // databases that could not be copied or were refused as damaged
};
using FactsPtr = std::shared_ptr<Facts>;

// Hands over every history row with a host, page visits and steps alike, in the history's order,
// then the tab pages. A hop that is a page visit carries the visit's kind: of a hop's kind, read
// only whether it is form.
template <typename Each>
void forEachHop(const Facts& facts, Each&& each) {
    qsizetype next = 0;
    for (const Step& step : facts.steps) {
        for (; next < step.visitsBefore && next < facts.visits.size(); ++next)
            each(facts.visits[next]);
        each(step.visit);
    }
    for (; next < facts.visits.size(); ++next)
        each(facts.visits[next]);
}

// A cookie's domain as browsers store it (".example.com") without its leading and trailing dots.
QString cookieHost(QString domain);

// Runs one reader statement; a database that cannot be copied or is refused as damaged is noted
// in facts.unreadable (once per failed read) and gives no rows.
std::vector<Row> rows(Facts& facts, const QString& location, const QString& sql,
                      const std::vector<SqlValue>& parameters = {});

// Address texts of one profile's history, kept once however many visits name them, with the host
// of each worked out once.
class AddressBook {
public:
    struct Entry {
        QString address;
        std::optional<QString> host;
    };
    // The kept copy of the address and its host (none when the address has none); valid until
    // the next call.
    const Entry& entry(const QString& address);

private:
    QHash<QString, Entry> entries_;
};

// The SQL condition on the visit table (alias "v") that keeps only visits made on this computer,
// or "1" when the history has no column that tells.
QString thisMacOnly(const DatabaseCopy& history, Family family);

// Reads a history's visits as rows does, with the statement select, then the thisMacOnly
// condition, then rest; the condition is looked up on the same private copy that is read, so the
// history is copied once and both see one state of it. A history refused part way through gives
// no rows.
std::vector<Row> visitRows(Facts& facts, const QString& location, Family family, const QString& select,
                           const QString& rest);
// The same for a history that may be large: each row is handed over as it is read. Rows handed
// over before a read failed stay with the caller.
void eachVisitRow(Facts& facts, const QString& location, Family family, const QString& select, const QString& rest,
                  const std::function<void(const RowView&)>& each);
// The same, with first reading the same copy before the visits: the tables they name, read whole.
void eachVisitRow(Facts& facts, const QString& location, Family family, const QString& select, const QString& rest,
                  const std::function<void(const DatabaseCopy&)>& first,
                  const std::function<void(const RowView&)>& each);
