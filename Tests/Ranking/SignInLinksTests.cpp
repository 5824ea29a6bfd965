/*
 * Checks how links are sorted into authorization requests, sign-in links and app sign-in links,
 * and which profiles have lately visited a site. The three link tests are tables of links with the
 * expected answer. The RecentVisitors tests run once for each browser family: profiles() makes a
 * browser with a folder per profile, writeHistory fills databases in those folders, and
 * recentVisitors is asked about them. Histories must be written before that question, and their
 * times are counted back from the moment at which the fixture's clock stands.
 */
#include "Base/Url.h"
#include "Platform/Files.h"
#include "Ranking/SignInLinks.h"
#include "Support/ChromiumFixtures.h"
#include "Support/FirefoxFixtures.h"
#include "Support/FixedClock.h"
#include "Support/SafariFixtures.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

#include <QHash>

#include <initializer_list>

// GoogleTest finds this by the type of its argument when it prints a Family parameter, so a
// failure shows the raw value.
static void PrintTo(Family family, std::ostream* out) {
    *out << rawValue(family).toStdString();
}

namespace {

// A token of n characters.
QString token(int n) {
    return QString(n, u'x');
}

}

// client_id counts only with redirect_uri or response_type beside it. Names are compared by case,
// a name without a value is enough (the third link), and names after the # are not seen.
TEST(OAuthStart, NeedsAClientAndARedirectOrResponseType) {
    const struct {
        QString link;
        bool start;
    } cases[] = {
        {"https://a.example/authorize?client_id=app&response_type=code", true},
        {"https://a.example/authorize?client_id=app&redirect_uri=https://b.example/done", true},
        {"https://a.example/authorize?response_type=code&state=1&client_id", true},
        {"https://a.example/authorize?client%5Fid=app&redirect%5Furi=x", true},   // names decoded
        {"https://a.example/authorize?client_id=app", false},
        {"https://a.example/authorize?redirect_uri=x&response_type=code", false},
        {"https://a.example/authorize?Client_Id=app&response_type=code", false},
        {"https://a.example/authorize#client_id=app&response_type=code", false},
        {"https://a.example/authorize", false},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.link);
        // A link that does not parse ends the test here, since the next line dereferences the
        // result.
        ASSERT_TRUE(url) << c.link.toStdString();
        EXPECT_EQ(isOAuthStart(*url), c.start) << c.link.toStdString();
    }
}

// The bound is 20 characters in one piece: 19 fail, and three pieces of 19 are not added together.
// The word may be in the path or be a query name, in capitals or not; the token may be in the
// path, a query value or the fragment.
TEST(SignInLink, NeedsASignInWordBesideALongToken) {
    // An e and the combining acute accent U+0301: 20 of them are 40 code units but count as 20,
    // while 19 of them are 38 units and still too short.
    const QString decomposedE = QString::fromUtf8("e\xCC\x81");   // two units, one character
    const struct {
        QString link;
        bool signIn;
    } cases[] = {
        {"https://a.example/auth/verify?token=" + token(20), true},
        {"https://a.example/auth/verify?token=" + token(19), false},
        {"https://a.example/auth/verify?t=" + token(19) + "&u=" + token(19) + "#" + token(19), false},
        {"https://a.example/x/" + token(24) + "?login=1", true},
        {"https://a.example/x/" + token(24) + "?page=" + token(40) + "#" + token(40), false},
        // A word only in a query value does not count.
        {"https://a.example/x?next=login&id=" + token(30), false},
        // A long token only in the fragment does.
        {"https://a.example/confirm#" + token(24), true},
        {"https://a.example/confirm#" + token(19), false},
        {"https://a.example/Sign_In?code=" + token(20), true},
        {"https://a.example/MAGIC-link/" + token(20), true},
        {"https://a.example/%6Cogin?c=" + token(20), true},   // the path decoded
        {"https://a.example/x?email-link&c=" + token(20), true},
        {"https://a.example/x?c=" + token(20) + "&callback", true},
        {"https://a.example/x?c=" + token(20) + "&call_back", false},
        // Characters as the reader sees them, not code units.
        {"https://a.example/verify?c=" + decomposedE.repeated(20), true},
        {"https://a.example/verify?c=" + decomposedE.repeated(19), false},
        {"https://a.example/verify?c=%78%78" + token(17), false},   // values decoded
        // An authorization request starts a sign-in; it carries no token of its own.
        {"https://a.example/oauth/authorize?client_id=" + token(30) + "&response_type=code", false},
        {" https://a.example/login/" + token(30), false},
        {"", false},
    };
    // The link with %78%78 and 17 letters shows why decoding matters: its value is 23 characters
    // as written, but 2 + 17 = 19 once decoded, one too few.
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeSignInLink(c.link), c.signIn) << c.link.toStdString();
}

// The word device counts in the path, and user_code as a query name; device in the host, a query
// value or the fragment does not. The last link fails in spite of its path, because a scheme
// cannot begin with a digit. The first link is the one that looksLikeSignInLink refuses above.
TEST(AppSignInLink, AuthorizationRequestsAndDeviceCodes) {
    const struct {
        QString link;
        bool app;
    } cases[] = {
        {"https://a.example/oauth/authorize?client_id=" + token(30) + "&response_type=code", true},
        {"https://a.example/authorize?client_id=app&redirect_uri=x", true},
        {"https://a.example/Device/activate", true},
        {"https://a.example/login/devices", true},
        {"https://a.example/activate?user_code=ABCD-EFGH", true},
        {"https://a.example/activate?user_code", true},
        {"https://a.example/activate?code=device", false},
        {"https://device.a.example/activate", false},
        {"https://a.example/activate#device", false},
        {"https://a.example/authorize?client_id=app", false},
        {"https://a.example/login?token=" + token(30), false},
        {"1http://a.example/device", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAppSignInLink(c.link), c.app) << c.link.toStdString();
}

namespace {

// In seconds since 1970. The fixture's clock and the visits written below share it, so an age
// given in a test is the age expected back.
constexpr double now = 1800000000;

// One visit written into a history: where, how many seconds before now, and whether it was
// synced from another device.
struct Seen {
    const char* url;
    double ago;
    bool synced = false;
};

// Writes a profile's history database in its family's real format.
void writeHistory(Family family, const QString& folder, std::initializer_list<Seen> visits) {
    QHash<QString, qint64> ids;
    // Gives a link's row id and whether this is its first visit. Ids count from 1 by first
    // appearance, so visits to A, B, A get 1, 2, 1, and the page's row is written once however
    // many visits it has.
    const auto idOf = [&](const char* url) {
        // Asked before the insert, after which no link would be new.
        const bool isNew = !ids.contains(url);
        if (isNew)
            ids.insert(url, ids.size() + 1);
        return std::make_pair(ids.value(url), isNew);
    };
    // Used for Firefox and Safari, whose visits are written with an id of their own, counted from
    // 1; the Chromium call takes none.
    qint64 visitId = 0;
    switch (family) {
    case Family::chromium: {
        ChromiumHistory history(folder);
        for (const Seen& seen : visits) {
            const auto [id, isNew] = idOf(seen.url);
            if (isNew)
                history.url(id, seen.url);
            // Each family marks a synced visit in its own way: a device name here, 4 for Firefox
            // and 1 for Safari below.
            history.visit(id, chromeTime(now - seen.ago), Transition::link | Transition::whole,
                          seen.synced ? "another-device" : "");
        }
        break;
    }
    case Family::firefox: {
        FirefoxPlaces places(folder);
        for (const Seen& seen : visits) {
            const auto [id, isNew] = idOf(seen.url);
            if (isNew)
                places.place(id, seen.url);
            // Whole microseconds since 1970: 60 seconds before now is 1799999940000000, which is
            // below 2^53 and so exact in a double.
            places.visit(++visitId, id, 0, qint64((now - seen.ago) * 1e6), 1, seen.synced ? 4 : 0);
        }
        break;
    }
    case Family::safari: {
        // This writer takes the database file, the other two the profile's folder.
        SafariHistory history(folder + "/History.db");
        for (const Seen& seen : visits) {
            const auto [id, isNew] = idOf(seen.url);
            if (isNew)
                history.item(id, seen.url);
            history.visit(++visitId, id, safariTime(now - seen.ago), {}, 0, 0, true, seen.synced ? 1 : 0);
        }
        break;
    }
    }
}

// GoogleTest makes a new fixture object for each test and family, so each run has its own clock,
// home and browser.
class RecentVisitors : public testing::TestWithParam<Family> {
protected:
    // One browser of the family under test with a profile per name, each in a folder of its own.
    std::vector<ProfilePtr> profiles(std::initializer_list<const char*> names) {
        browser_ = Browser::make("Browser", "org.example.browser", "", GetParam(), home_.makeFolder("Data"));
        std::vector<Browser::ProfileFields> fields;
        // A name also becomes a folder under Data, so the names of one call must differ and be fit
        // for a path.
        for (const char* name : names)
            fields.push_back(
                {name, name, "", "", home_.makeFolder(QString("Data/") + name), std::nullopt, std::nullopt});
        browser_->setProfiles(std::move(fields));
        // The tests count on the order of names: p[1] has to be the second one.
        return browser_->profiles();
    }

    // Members are destroyed in reverse order: the browser first, then the home with its folders,
    // the clock last.
    FixedClock clock_{now};
    TestHome home_;
    BrowserPtr browser_;
};

// Keeps the order of visitors, so that one comparison checks both who is listed and in what order.
QStringList names(const std::vector<RecentVisitor>& visitors) {
    QStringList out;
    for (const auto& visitor : visitors)
        out.append(visitor.profile->name());
    return out;
}

}

TEST_P(RecentVisitors, ListsTheLatestVisitOfEachProfileMostRecentFirst) {
    const auto p = profiles({"Earlier", "Recent", "LongAgo", "Elsewhere", "Synced"});
    // Of 800 and 300 seconds the later visit, 300, is the one reported.
    writeHistory(GetParam(), p[0]->path(), {{"https://example.com/a", 800}, {"https://example.com/b", 300}});
    // Another host of the same site counts.
    writeHistory(GetParam(), p[1]->path(), {{"https://login.Example.com/x", 60}, {"https://other.org/", 5}});
    writeHistory(GetParam(), p[2]->path(), {{"https://example.com/", 1000}});
    // None of these is a visit to the site: the first host only begins with its name, the last
    // link has the name in its path, and the other two have no host.
    writeHistory(GetParam(), p[3]->path(),
                 {{"https://example.com.evil.org/", 10},
                  {"about:blank", 10},
                  {"not a link", 10},
                  {"https://other.org/example.com", 10}});
    // A visit made on another device says nothing of this one.
    writeHistory(GetParam(), p[4]->path(), {{"https://example.com/", 20, true}});

    const auto visitors = recentVisitors(p, "example.com", 900);
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(names(visitors), QStringList({"Recent", "Earlier"}));
    // Near, not equal, as the time has been through the family's own unit and back.
    EXPECT_NEAR(visitors[0].ago, 60, 0.01);
    EXPECT_NEAR(visitors[1].ago, 300, 0.01);
    EXPECT_EQ(visitors[0].profile, p[1]);
    // Within 30 seconds there are only Recent's visit to another site, Elsewhere's links and the
    // synced visit, and none of them counts.
    EXPECT_TRUE(recentVisitors(p, "example.com", 30).empty());
}

TEST_P(RecentVisitors, LeavesOutMissingAndLockedHistories) {
    const auto p = profiles({"Missing", "Locked", "Readable"});
    writeHistory(GetParam(), p[1]->path(), {{"https://example.com/", 30}});
    writeHistory(GetParam(), p[2]->path(), {{"https://example.com/", 120}});
    const QString locked = p[1]->path();
    // The slash limits the refusal to files inside that folder. The path is captured by value, so
    // the function does not depend on the local variable. Locked has the later visit, 30 against
    // 120 seconds, and would come first if it were read.
    Files::setCopyRefusalForTesting([locked](const QString& source) { return source.startsWith(locked + "/"); });

    EXPECT_EQ(names(recentVisitors(p, "example.com", 900)), QStringList({"Readable"}));
}

TEST_P(RecentVisitors, EqualTimesKeepTheGivenOrder) {
    const auto p = profiles({"First", "Second"});
    writeHistory(GetParam(), p[0]->path(), {{"https://example.com/", 100}});
    writeHistory(GetParam(), p[1]->path(), {{"https://www.example.com/", 100}});
    EXPECT_EQ(names(recentVisitors(p, "example.com", 900)), QStringList({"First", "Second"}));
    // The same profiles turned round give the opposite order, so it is the argument's order that
    // decides a tie, not the name or the host.
    EXPECT_EQ(names(recentVisitors({p[1], p[0]}, "example.com", 900)), QStringList({"Second", "First"}));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, RecentVisitors,
                         testing::Values(Family::chromium, Family::firefox, Family::safari),
                         [](const testing::TestParamInfo<Family>& family) {
                             // GoogleTest makes this part of the test's name, so it may hold only
                             // letters, digits and underscores and must differ between families.
                             return rawValue(family.param).toStdString();
                         });
