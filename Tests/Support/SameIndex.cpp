/*
 * Compares two indexes through gtest checks, table by table, then hands the sign-in evidence and
 * the page index to helpers of their own. EXPECT lines let the comparison go on, so one run can
 * report several differing tables. ASSERT lines guard the lookups and element accesses after them
 * and leave only the function they stand in: when a helper stops early, expectSameIndex still
 * carries on with its next step.
 */
#include "Support/SameIndex.h"

#include <gtest/gtest.h>

namespace {

// Cookies have no equality of their own; these are all their fields.
auto fields(const Cookie& cookie) {
    // Holds copies of the fields, so the result stays valid whatever becomes of the cookie.
    return std::tuple(cookie.host, cookie.name, cookie.created, cookie.expires, cookie.httpOnly, cookie.chars);
}

void expectSameLogins(const Logins& a, const Logins& b) {
    // With equal sizes, finding each profile of a in b is enough to show that both hold the same
    // profiles.
    ASSERT_EQ(a.jars().size(), b.jars().size());
    for (const auto& [profile, sites] : a.jars()) {
        ASSERT_TRUE(b.jars().count(profile)) << profile->label().toStdString();
        const auto& other = b.jars().at(profile);
        ASSERT_EQ(sites.keys().size(), other.keys().size()) << profile->label().toStdString();
        for (auto site = sites.begin(); site != sites.end(); ++site) {
            // A site that b lacks reads as an empty list, so 2 cookies against none fail the size
            // check below.
            const QList<Cookie> them = other.value(site.key());
            ASSERT_EQ(site->size(), them.size()) << site.key().toStdString();
            // Cookies are compared by position: the same cookies in another order count as a
            // difference.
            for (qsizetype i = 0; i < them.size(); ++i)
                EXPECT_TRUE(fields((*site)[i]) == fields(them[i])) << site.key().toStdString();
        }
    }
    EXPECT_EQ(a.sessionNames(), b.sessionNames());
    EXPECT_EQ(a.browserSignins(), b.browserSignins());
    EXPECT_EQ(a.signedInAt(), b.signedInAt());
    EXPECT_EQ(a.learnedIn(), b.learnedIn());
}

void expectSamePages(const PageIndex& a, const PageIndex& b) {
    ASSERT_EQ(a.pages().size(), b.pages().size());
    for (std::size_t i = 0; i < a.pages().size(); ++i) {
        const Page& x = a.pages()[i];
        const Page& y = b.pages()[i];
        EXPECT_TRUE(std::tie(x.profile, x.title, x.url, x.host, x.lastVisit, x.visits, x.addresses, x.bookmarked)
                    == std::tie(y.profile, y.title, y.url, y.host, y.lastVisit, y.visits, y.addresses, y.bookmarked))
            << i;
    }
    EXPECT_EQ(a.words(), b.words());
    EXPECT_EQ(a.postings(), b.postings());
}

}

void expectSameIndex(const Index& a, const Index& b) {
    EXPECT_EQ(a.profiles(), b.profiles());
    EXPECT_EQ(a.unreadable(), b.unreadable());
    EXPECT_EQ(a.historyStopped(), b.historyStopped());
    EXPECT_EQ(a.fromTabs(), b.fromTabs());
    EXPECT_EQ(a.appsAllowed(), b.appsAllowed());
    ASSERT_EQ(a.usage().size(), b.usage().size());
    for (const auto& [profile, use] : a.usage()) {
        ASSERT_TRUE(b.usage().count(profile)) << profile->label().toStdString();
        const Usage& other = b.usage().at(profile);
        EXPECT_TRUE(use.last == other.last && use.total == other.total && use.hours == other.hours)
            << profile->label().toStdString();
    }
    EXPECT_EQ(a.landing(), b.landing());
    EXPECT_EQ(a.arrivals(), b.arrivals());
    EXPECT_EQ(a.visits(), b.visits());
    EXPECT_EQ(a.ever(), b.ever());
    EXPECT_EQ(a.paths(), b.paths());
    EXPECT_EQ(a.recentPaths(), b.recentPaths());
    EXPECT_EQ(a.recentHosts(), b.recentHosts());
    EXPECT_EQ(a.pathHosts(), b.pathHosts());
    EXPECT_EQ(a.hostsOf(), b.hostsOf());
    EXPECT_EQ(a.titleNames(), b.titleNames());
    expectSameLogins(a.logins(), b.logins());
    // Both must have a page index or both lack one; the dereference of b's below relies on this.
    ASSERT_EQ(bool(a.pageIndex()), bool(b.pageIndex()));
    if (a.pageIndex())
        expectSamePages(*a.pageIndex(), *b.pageIndex());
}
