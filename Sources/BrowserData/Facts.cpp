/*
 * Reads SQLite databases for a profile's loader, so that a ReadError ends here: the location goes
 * into facts.unreadable and the caller carries on with the rest. The visit readers all end in the
 * last eachVisitRow, which opens one copy of the history, asks thisMacOnly for a condition and
 * joins it between the caller's two pieces of SQL. cookieHost and AddressBook bring hosts and
 * addresses into one form.
 */
#include "BrowserData/Facts.h"

#include "Base/Sites.h"

QString cookieHost(QString domain) {
    // Dots inside stay, so "..a.b." becomes "a.b"; a text of dots only ends up empty, which stops
    // both loops.
    while (domain.startsWith(u'.'))
        domain.remove(0, 1);
    while (domain.endsWith(u'.'))
        domain.chop(1);
    return domain;
}

std::vector<Row> rows(Facts& facts, const QString& location, const QString& sql,
                      const std::vector<SqlValue>& parameters) {
    try {
        return query(location, sql, parameters);
    } catch (const ReadError&) {
        facts.unreadable.append(location);
        return {};
    }
}

const AddressBook::Entry& AddressBook::entry(const QString& address) {
    auto found = entries_.constFind(address);
    // An insert can move the table's entries, which is why a returned reference lasts only until
    // the next call.
    if (found == entries_.constEnd())
        found = entries_.insert(address, Entry{address, hostOf(address)});
    return *found;
}

QString thisMacOnly(const DatabaseCopy& history, Family family) {
    struct Check {
        const char* table;
        const char* column;
        const char* condition;
    };
    // Synced visits carry the sending device's id, the source 4 or an origin other than 0.
    const Check check = [family]() -> Check {
        switch (family) {
        case Family::chromium:
            return {"visits", "originator_cache_guid", "IFNULL(v.originator_cache_guid, '') = ''"};
        case Family::firefox:
            return {"moz_historyvisits", "source", "v.source != 4"};
        case Family::safari:
            return {"history_visits", "origin", "v.origin = 0"};
        }
        return {"", "", "1"};
    }();

    // Naming a column the table lacks would make the whole visit statement fail, so the schema is
    // asked first. With no match the result is "1", a condition that is true for each row.
    const std::vector<Row> columns =
        history.query(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {QString::fromLatin1(check.table)});
    for (const Row& row : columns) {
        if (row.text(0) == QLatin1String(check.column))
            return QString::fromLatin1(check.condition);
    }
    return QStringLiteral("1");
}

std::vector<Row> visitRows(Facts& facts, const QString& location, Family family, const QString& select,
                           const QString& rest) {
    std::vector<Row> found;
    // Earlier reads may have left entries in the list already, so only its growth during this call
    // shows that this read failed.
    const qsizetype unreadableBefore = facts.unreadable.size();
    eachVisitRow(facts, location, family, select, rest, [&found](const RowView& row) { found.push_back(row.row()); });
    // A history refused part way through gives nothing, not the rows read before it was.
    if (facts.unreadable.size() > unreadableBefore)
        found.clear();
    return found;
}

void eachVisitRow(Facts& facts, const QString& location, Family family, const QString& select, const QString& rest,
                  const std::function<void(const RowView&)>& each) {
    eachVisitRow(facts, location, family, select, rest, {}, each);
}

void eachVisitRow(Facts& facts, const QString& location, Family family, const QString& select, const QString& rest,
                  const std::function<void(const DatabaseCopy&)>& first,
                  const std::function<void(const RowView&)>& each) {
    try {
        const DatabaseCopy history(location);
        // A ReadError thrown by first lands in the catch below too: the history is noted once and
        // no visit is handed over.
        if (first)
            first(history);
        // The three pieces are joined as they are: select must end where a condition can follow,
        // and rest must bring its own leading blank.
        history.forEachRow(select + thisMacOnly(history, family) + rest, {}, each);
    } catch (const ReadError&) {
        facts.unreadable.append(location);
    }
}
