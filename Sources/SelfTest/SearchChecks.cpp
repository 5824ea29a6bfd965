/*
 * Drives the panel and the store through a user's searches and reports each outcome through check.
 * One group clicks the profile tiles and searches for services; the other follows page search from
 * off to on and off again. Both work on the store and panel held in the Run, so each step starts
 * from the query and settings the step before it left. The usual step sets a query, runs the main
 * loop until the store or the panel has caught up, then reads the store's choices.
 */
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <optional>

namespace SelfTest {
namespace {

// Empty when nothing was opened yet. Two empty values compare equal, so a caller can compare
// before and after even in a run that has opened nothing.
std::optional<double> lastOpenedAt(const Store& store) {
    return store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
}

// The first row of page results, if any.
const Choice* firstPageRow(const Store& store) {
    const std::optional<int> from = store.pagesFrom();
    // The start may lie at the end of the list: with 3 choices, a start of 3 has no row behind it
    // and gives null.
    if (!from || *from < 0 || *from >= store.choices().size())
        return nullptr;
    return &store.choices()[*from];
}

// The first page row as the page checks' detail: its page's title and its profile.
QString rowDetail(const Store& store) {
    // Without a row this reads "nil in -", so a failing check can print it whatever the search
    // found.
    const Choice* row = firstPageRow(store);
    const QString title = row && row->page ? QStringLiteral("Optional(\"") + row->page->title + QStringLiteral("\")")
                                           : QStringLiteral("nil");
    return title + QStringLiteral(" in ") + (row && row->profile ? row->profile->name() : QStringLiteral("-"));
}

// 4 gives "Optional(4)", an empty value "nil".
QString optionalNumber(const std::optional<int>& number) {
    return number ? QStringLiteral("Optional(") + QString::number(*number) + u')' : QStringLiteral("nil");
}

// Takes null, so a search without a row fails its check instead of crashing the run.
bool inWork(const Choice* row) {
    return row && row->profile && row->profile->name() == QStringLiteral("Work (Acme)");
}

}

void searchChecks(Run& run) {
    Store& store = *run.store;
    Panel& panel = *run.panel;

    audit(panel, QStringLiteral("panel (home)"));
    const std::optional<double> before = lastOpenedAt(store);
    // Counts down so that the last click leaves the first profile selected. Tiles count from 0 and
    // the check names from 1: tile-2 is reported as profile 3.
    for (int n = 2; n >= 0; --n) {
        // The tile as the rail lays it out now, found by its name.
        const bool clicked = click(panel, QStringLiteral("tile-") + QString::number(n));
        waitUntil([&] { return store.selection() == n; }, 1);
        // The time of the last opening must be unchanged as well: a click on a tile selects its
        // profile and opens nothing.
        check(QStringLiteral("click selects profile ") + QString::number(n + 1),
              clicked && store.selection() == n && lastOpenedAt(store) == before, [&] {
                  return clicked ? QStringLiteral("selection ") + QString::number(store.selection())
                                 : QStringLiteral("no tile ") + QString::number(n + 1) + QStringLiteral(" shown");
              });
    }

    store.setQuery(QStringLiteral("github"));
    waitUntil([&] { return !store.choices().isEmpty(); }, 2);
    check(QStringLiteral("search github → Work (Acme)"), !store.choices().isEmpty() && inWork(&store.choices().first()),
          [&] {
              return store.choices().isEmpty() ? QStringLiteral("no results") : store.choices().first().profile->name();
          });
    audit(panel, QStringLiteral("search"));

    store.setQuery(QStringLiteral("lin"));
    waitUntil([&] { return !store.headlineSite().isEmpty(); }, 2);
    const QString linear = QStringLiteral("linear.app");
    check(QStringLiteral("typed “lin” → ") + linear, store.headlineSite() == linear,
          [&] { return store.headlineSite(); });

    store.setQuery(QString());
    waitUntil([&] { return std::holds_alternative<Modes::Home>(store.mode()); }, 2);
    check(QStringLiteral("clearing search goes home"), std::holds_alternative<Modes::Home>(store.mode()));
}

void pageSearchChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;
    Panel& panel = *run.panel;

    store.setQuery(QStringLiteral("roadmap"));
    // The check below expects page rows to be absent, which gives no condition to wait for; a
    // newly drawn frame marks the moment to look instead.
    drawn(panel, QStringLiteral("the panel to draw the search for “roadmap”"));
    check(QStringLiteral("page search is off until you turn it on"),
          !prefs.pageSearch() && !store.pagesFrom() && store.index() && !store.index()->hasPages(), [&] {
              return QStringLiteral("on: ") + (prefs.pageSearch() ? QStringLiteral("true") : QStringLiteral("false"))
                  + QStringLiteral(", rows from ") + optionalNumber(store.pagesFrom());
          });

    prefs.setPageSearch(true);
    waitUntil([&] { return store.index() && store.index()->hasPages(); }, 10);
    check(QStringLiteral("turning page search on builds it"), store.index() && store.index()->hasPages());

    // The query is still “roadmap” from the check above. Emptying it first makes the second
    // setting a real change, now with the pages in the index.
    store.setQuery(QString());
    store.setQuery(QStringLiteral("roadmap"));
    waitUntil([&] { return firstPageRow(store) != nullptr; }, 2);
    const Choice* row = firstPageRow(store);
    check(QStringLiteral("“roadmap” finds the Q3 roadmap doc in Work (Acme)"),
          row && row->page && row->page->title == QStringLiteral("Q3 roadmap - Google Docs") && inWork(row)
              && row->url == QStringLiteral("https://docs.google.com/document/d/1Zx4Ck8e/edit"),
          [&] { return rowDetail(store); });
    audit(panel, QStringLiteral("page search"));

    store.setQuery(QStringLiteral("expense policy"));
    // Waits for the address, not just for a page row, since a row left from “roadmap” would end
    // the wait too early.
    waitUntil(
        [&] {
            return firstPageRow(store)
                && firstPageRow(store)->url.value_or(QString()).contains(QStringLiteral("expenses"));
        },
        2);
    // Fetched again because the earlier pointer belongs to the choices of the previous query.
    row = firstPageRow(store);
    check(QStringLiteral("“expense policy” finds the bookmark in Work (Acme), though it was never visited"),
          row && row->page && row->page->bookmarked && row->page->visits == 0 && inWork(row)
              && row->url == QStringLiteral("https://wiki.acme.example/finance/expenses"),
          [&] { return rowDetail(store); });
    audit(panel, QStringLiteral("page search: a bookmark"));

    store.setQuery(QStringLiteral("github"));
    // Choices from the previous query could already satisfy a wait for a non-empty list, so this
    // waits for a new frame.
    drawn(panel, QStringLiteral("the panel to draw the search for “github”"));
    check(QStringLiteral("with page search on, a service still comes first"),
          !store.choices().isEmpty() && !store.choices().first().page && inWork(&store.choices().first()));

    // The query stays “github”: the page rows must go by the setting alone, without typing
    // anything.
    prefs.setPageSearch(false);
    waitUntil([&] { return !store.pagesFrom(); }, 2);
    const auto& choices = store.choices();
    check(QStringLiteral("turning page search off drops the page rows at once"),
          !store.pagesFrom()
              && std::none_of(choices.begin(), choices.end(), [](const Choice& choice) { return choice.page; }));
}

}
