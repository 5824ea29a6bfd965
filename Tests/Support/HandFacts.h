#pragma once

#include "Ranking/Index.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <memory>

// Two profiles of one browser, "A" and "B", whose facts a test writes by hand, with the clock
// fixed at now; an index built from exactly those facts.
struct HandFacts {
    static constexpr double now = 1.8e9;

    FixedClock clock{now};
    TestHome home;
    BrowserPtr browser;
    std::vector<ProfilePtr> p;
    PerProfile<FactsPtr> facts;

    HandFacts();

    Facts& of(int which);
    // A visit (times over) at time; the host is the address's, as a reader would store it.
    void visit(int which, const QString& url, double time = now, int times = 1);
    Index index(bool pages = false, const QList<TakenBack>& takenBack = {}) const;
    std::unique_ptr<Index> build(const QList<TakenBack>& takenBack = {}) const;
};
