/*
 * Pins down how sign-ins are recognised in browser history and how they become a login status for
 * a profile and site. signInMoments turns steps and passkeys into times and sites. Logins sets
 * such moments against the cookies of the profiles it is given, learns which cookie names mark a
 * session on a site, and answers evidence for one profile with names that another may have taught
 * it. The facts are built by hand, so the profiles need no files, and many rules are tables with
 * cases on both sides of a limit.
 */
#include "Base/Sites.h"
#include "BrowserData/Logins.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

#include <limits>

// GoogleTest calls this when a comparison fails. The cast prints T as 1800000000 instead of
// 1.8e+09, which would hide differences of a few seconds; fractions of a second are dropped.
void PrintTo(const SignInMoment& moment, std::ostream* out) {
    *out << '(' << qint64(moment.time) << ", " << moment.site.toStdString() << ')';
}

void PrintTo(const Logins::Evidence& evidence, std::ostream* out) {
    *out << (evidence.status ? rawValue(*evidence.status).toStdString() : "no status") << ' ';
    PrintTo(evidence.reasons, out);
}

namespace {

// Seconds. A double holds whole and half seconds exactly at this size, so cases that sit right on
// a limit, such as T + 120, are not blurred by rounding.
constexpr double T = 1.8e9;

// The profiles serve only as map keys, which is why their folders are empty. Each call builds a
// new browser, so profiles from two calls are different objects even though their fields are the
// same.
std::vector<ProfilePtr> makeProfiles(int count) {
    auto browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/nowhere");
    std::vector<Browser::ProfileFields> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back({"Profile " + QString::number(i), "P", "", "", "", std::nullopt, std::nullopt});
    browser->setProfiles(fields);
    return browser->profiles();
}

// A history row that is no page visit; these facts have no page visits.
Step hop(const QString& url, double time, VisitKind kind = VisitKind::link) {
    return Step{Visit{time, url, hostOf(QStringView(url)).value_or(QString()), kind}, 0};
}

// The defaults describe a cookie that qualifies as a session cookie: HttpOnly, 32 characters and
// no expiry. A test changes just the property it is about.
Cookie cookie(const QString& host, const QString& name, double created, std::optional<double> expires = std::nullopt,
              bool httpOnly = true, qint64 chars = 32) {
    return Cookie{host, name, created, expires, httpOnly, chars};
}

// A profile that submitted the sign-in form of a.example at T and then got the cookies.
FactsPtr signedInAtA(QList<Cookie> cookies) {
    auto facts = std::make_shared<Facts>();
    facts->steps = {hop("https://a.example/login", T, VisitKind::form)};
    facts->cookies = std::move(cookies);
    return facts;
}

// value() returns an empty set for a site with no learned names, so a test can ask contains()
// without checking for the site first.
QSet<QString> sessionNamesOfA(const std::unordered_map<ProfilePtr, FactsPtr>& facts, double now = T + 10) {
    return Logins(facts, now).sessionNames().value("a.example");
}

}

TEST(LoginStatus, RawValuesAreTheWordsShown) {
    for (LoginStatus status : {LoginStatus::signedIn, LoginStatus::signedOut, LoginStatus::signedInBefore})
        EXPECT_EQ(loginStatusFromRaw(rawValue(status)), status);
    EXPECT_EQ(rawValue(LoginStatus::signedInBefore), "signed in before");
    // Matching is exact: a capital letter, a trailing space, the enumerator's own spelling and a
    // mere prefix are all refused.
    for (const char* text : {"", "Signed in", "signed in ", "signedIn", "signed"})
        EXPECT_EQ(loginStatusFromRaw(QString(text)), std::nullopt) << text;
}

TEST(SignInMoments, CallbacksAndTokensMarkTheSiteTheyLandOn) {
    TestHome home;
    // A query needs both code and state, while a token counts only in the fragment, even without a
    // value. Parameter names are decoded before they are compared: st%61te is state and c%6Fde is
    // code. In the first case the request at T yields nothing and the callback at T + 1 is
    // credited to app.example.
    const struct {
        QStringList urls;
        QList<double> moments;
    } cases[] = {
        {{"https://id.example/auth?client_id=1&redirect_uri=https://app.example/cb",
          "https://app.example/cb?code=x&state=y"},
         {T + 1}},
        {{"https://app.example/cb?st%61te=y&c%6Fde=x"}, {T}},
        {{"https://app.example/cb#access_token=abc&token_type=bearer"}, {T}},
        {{"https://app.example/cb#state=1&id_token=abc"}, {T}},
        {{"https://app.example/cb?code=x"}, {}},
        {{"https://app.example/cb?access_token=abc"}, {}},
        {{"https://app.example/cb#access_token"}, {T}},
        // an authorization request is never a callback, whatever else it carries
        {{"https://id.example/auth?client_id=1&redirect_uri=https://app.example/&code=x&state=y"}, {}},
        {{"ftp://app.example/cb?code=x&state=y", "app.example/cb#id_token=1"}, {}},
    };
    for (const auto& c : cases) {
        Facts facts;
        for (qsizetype i = 0; i < c.urls.size(); ++i)
            facts.steps.append(hop(c.urls[i], T + double(i)));
        QList<SignInMoment> expected;
        for (double time : c.moments)
            expected.append({time, "app.example"});
        EXPECT_EQ(signInMoments(facts), expected) << c.urls.join(" ").toStdString();
    }
}

TEST(SignInMoments, AnAppSignInCreditsTheNextOtherSiteWithinTwoMinutes) {
    TestHome home;
    // The redirect goes to an app's own scheme rather than a web page, so no callback address will
    // appear in the history. The next other site has to stand in for it.
    const QString toApp = "https://id.example/auth?client_id=1&redirect_uri=com.example.app:/cb";
    // The wait includes its limit: 120 seconds after the request still counts, 121 does not. Pages
    // on the requesting site are passed over, and a redirect_uri without a value is treated like
    // an app's, while an https one starts no wait. In the restart case, T + 200 is too late for
    // the request at T but only 100 seconds after the second.
    const struct {
        QList<std::pair<QString, double>> hops;
        QList<SignInMoment> moments;
    } cases[] = {
        {{{toApp, T}, {"https://next.example/", T + 120}}, {{T + 120, "next.example"}}},
        {{{toApp, T}, {"https://next.example/", T + 121}}, {}},
        {{{toApp, T}, {"https://id.example/consent", T + 30}, {"https://www.next.example/", T + 60}},
         {{T + 60, "next.example"}}},
        // only the first other site is credited
        {{{toApp, T}, {"https://next.example/", T + 10}, {"https://third.example/", T + 20}},
         {{T + 10, "next.example"}}},
        {{{"https://id.example/auth?client_id=1&redirect_uri", T}, {"https://next.example/", T + 5}},
         {{T + 5, "next.example"}}},
        {{{"https://id.example/auth?client_id=1&redirect_uri=https://next.example/", T},
          {"https://next.example/", T + 5}},
         {}},
        // a later request starts the wait again
        {{{toApp, T}, {toApp, T + 100}, {"https://next.example/", T + 200}}, {{T + 200, "next.example"}}},
        // skipped hops neither credit nor clear it
        {{{toApp, T}, {"mailto:a@next.example", T + 5}, {"https://next.example/", T + 10}}, {{T + 10, "next.example"}}},
    };
    for (const auto& c : cases) {
        Facts facts;
        for (const auto& [url, time] : c.hops)
            facts.steps.append(hop(url, time));
        EXPECT_EQ(signInMoments(facts), c.moments) << c.hops.size() << " " << qint64(c.hops.last().second - T);
    }
}

TEST(SignInMoments, AFormThatComesBackToItsPageIsNoSignIn) {
    TestHome home;
    // A form is no sign-in when the step just before it was the same page at most 60 seconds
    // earlier, as happens when a login fails and the page is shown again. Query and trailing slash
    // are ignored in that comparison, but www makes it another page. A visit to b.example in
    // between breaks the link. In the last case the gap runs from T + 50, so it is 50 seconds and
    // not 100.
    const struct {
        QList<std::pair<QString, double>> before;
        QString form;
        double at;
        bool moment;
    } cases[] = {
        {{{"https://a.example/login", T}}, "https://a.example/login", T + 60, false},
        {{{"https://a.example/login", T}}, "https://a.example/login", T + 61, true},
        {{{"https://a.example/login/", T}}, "https://a.example/login?error=1", T + 30, false},
        {{{"https://a.example/login", T}, {"https://b.example/", T + 10}}, "https://a.example/login", T + 20, true},
        {{{"https://a.example/login", T}}, "https://a.example/session", T + 10, true},
        {{{"https://a.example/login", T}}, "https://www.a.example/login", T + 10, true},
        {{}, "https://a.example/login", T, true},
        {{{"https://a.example/login", T}, {"https://a.example/login", T + 50}},
         "https://a.example/login",
         T + 100,
         false},
    };
    for (const auto& c : cases) {
        Facts facts;
        for (const auto& [url, time] : c.before)
            facts.steps.append(hop(url, time));
        // The earlier steps are plain links and yield no moments themselves, so whatever is found
        // comes from this form.
        facts.steps.append(hop(c.form, c.at, VisitKind::form));
        QList<SignInMoment> expected;
        if (c.moment)
            expected.append({c.at, "a.example"});
        EXPECT_EQ(signInMoments(facts), expected) << c.form.toStdString() << " +" << qint64(c.at - T);
    }
}

TEST(SignInMoments, HistoryFirstThenPasskeysEachAtItsRegistrableSite) {
    TestHome home;
    Facts facts;
    // The passkey is older than the form yet expected last, since the result is ordered by source
    // and not by time. co.uk is a public suffix, so the site is example.co.uk and not co.uk.
    facts.passkeys = {{T - 50, "login.shop.example.co.uk"}};
    // a form that posts straight to a callback counts twice
    facts.steps = {hop("https://accounts.example.co.uk/cb?code=1&state=2", T, VisitKind::form),
                   hop("not a url", T + 1, VisitKind::form)};
    const QList<SignInMoment> expected = {{T, "example.co.uk"}, {T, "example.co.uk"}, {T - 50, "example.co.uk"}};
    EXPECT_EQ(signInMoments(facts), expected);
}

TEST(Logins, LearnsHttpOnlyLongCookiesSetJustAfterASignIn) {
    TestHome home;
    const auto profiles = makeProfiles(1);
    // The window runs from 2 seconds before the sign-in to 30 after, both included, and 16
    // characters are enough. Each refused case breaks one condition only: the two outside the
    // window have 32 characters and are HttpOnly.
    const struct {
        double offset;
        bool httpOnly;
        qint64 chars;
        bool learned;
    } cases[] = {
        {-2, true, 16, true},    {30, true, 16, true}, {-2.5, true, 32, false},
        {30.5, true, 32, false}, {1, true, 15, false}, {1, false, 32, false},
    };
    for (const auto& c : cases) {
        const auto facts = signedInAtA({cookie("a.example", "sid", T + c.offset, std::nullopt, c.httpOnly, c.chars)});
        const Logins logins({{profiles[0], facts}}, T + 60);
        EXPECT_EQ(logins.sessionNames().value("a.example").contains("sid"), c.learned) << c.offset << " " << c.chars;
        EXPECT_EQ(logins.evidence(profiles[0], "a.example").status,
                  c.learned ? std::optional(LoginStatus::signedIn) : std::nullopt)
            << c.offset;
        // The sign-in is recorded whether or not a cookie name was learned from it.
        EXPECT_EQ(logins.signedInAt().at(profiles[0]), QSet<QString>{"a.example"});
    }
}

TEST(Logins, NamesFoundOnFiveSitesAreNeverLearned) {
    TestHome home;
    const auto profiles = makeProfiles(2);
    for (int sites : {4, 5}) {
        auto other = std::make_shared<Facts>();
        // expired and in another profile, and still counted
        for (int i = 1; i < sites; ++i)
            other->cookies.append(cookie("s" + QString::number(i) + ".example", "sid", T - 100, T - 50));
        other->cookies.append(cookie("www.a.example", "sid", T - 100, T - 50));   // same site again
        const auto names =
            sessionNamesOfA({{profiles[0], signedInAtA({cookie("a.example", "sid", T + 1)})}, {profiles[1], other}});
        EXPECT_EQ(names.contains("sid"), sites < 5) << sites;
    }
}

TEST(Logins, ALearnedNameSetWithoutASignInNearbyIsRejected) {
    TestHome home;
    const auto profiles = makeProfiles(2);
    constexpr double none = std::numeric_limits<double>::infinity();
    // The second profile got the same cookie at T + 5000. With history from T on and no sign-in
    // near that time, the name is dropped for the site as a whole, although the first profile
    // taught it. A sign-in at T + 4990 puts the cookie 10 seconds after it, inside the window, and
    // the name stays.
    const struct {
        double historyStart;
        bool signsInAgain;
        bool kept;
    } cases[] = {
        {T, false, false},
        {none, false, true},       // no history: nothing to judge by
        {T + 6000, false, true},   // the cookie is older than the history
        {T, true, true},
    };
    for (const auto& c : cases) {
        auto learner = signedInAtA({cookie("a.example", "sid", T + 1)});
        learner->historyStart = T - 1000;
        auto later = std::make_shared<Facts>();
        later->historyStart = c.historyStart;
        later->cookies = {cookie("a.example", "sid", T + 5000)};
        if (c.signsInAgain)
            later->steps = {hop("https://a.example/login", T + 4990, VisitKind::form)};
        EXPECT_EQ(sessionNamesOfA({{profiles[0], learner}, {profiles[1], later}}, T + 9000).contains("sid"), c.kept)
            << c.historyStart - T << " " << c.signsInAgain;
    }
}

TEST(Logins, NamesThatLiveLongerThanNinetyDaysAreNoSessions) {
    TestHome home;
    const auto profiles = makeProfiles(2);
    // Ninety days are 90 * 86400 = 7776000 seconds, and exactly that is still allowed. A cookie
    // without an expiry does not count as long-lived, so in the last case it keeps the name
    // despite the longer one elsewhere.
    const struct {
        std::optional<double> lifetime;
        std::optional<double> elsewhere;
        bool kept;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {7776000, std::nullopt, true},
        {7776001, std::nullopt, false},
        {7776001, 100, true},   // the shortest lifetime counts, expired cookies included
        {std::nullopt, 7776001, true},
    };
    for (const auto& c : cases) {
        std::optional<double> expires;
        // Lifetime runs from creation, which is T + 1 for this cookie, and not from the sign-in.
        if (c.lifetime)
            expires = T + 1 + *c.lifetime;
        std::unordered_map<ProfilePtr, FactsPtr> facts = {
            {profiles[0], signedInAtA({cookie("a.example", "sid", T + 1, expires)})}};
        if (c.elsewhere) {
            auto other = std::make_shared<Facts>();
            // With a lifetime of 100 this cookie ended at T - 8900, long before the build moment,
            // and still supplies the shortest lifetime.
            other->cookies = {cookie("a.example", "sid", T - 9000, T - 9000 + *c.elsewhere)};
            facts[profiles[1]] = other;
        }
        EXPECT_EQ(sessionNamesOfA(facts).contains("sid"), c.kept)
            << c.lifetime.value_or(0) << " " << c.elsewhere.value_or(0);
    }
}

TEST(Logins, ACookieExpiringAtTheBuildMomentIsGone) {
    TestHome home;
    const auto profiles = makeProfiles(2);
    const double now = T + 100;
    const struct {
        std::optional<double> expires;
        std::optional<LoginStatus> status;
    } cases[] = {
        {now, LoginStatus::signedOut},
        {now - 1, LoginStatus::signedOut},
        {now + 1, LoginStatus::signedIn},
        {std::nullopt, LoginStatus::signedIn},
    };
    for (const auto& c : cases) {
        auto other = std::make_shared<Facts>();
        // The pref cookie never expires, so the profile still holds something for the site once
        // sid is gone. The jar then has 1 cookie instead of 2.
        other->cookies = {cookie("a.example", "pref", T - 5000), cookie("a.example", "sid", T - 5000, c.expires)};
        const Logins logins({{profiles[0], signedInAtA({cookie("a.example", "sid", T + 1)})}, {profiles[1], other}},
                            now);
        EXPECT_EQ(logins.evidence(profiles[1], "a.example").status, c.status) << c.expires.value_or(0) - now;
        EXPECT_EQ(logins.jars().at(profiles[1]).value("a.example").size(), c.status == LoginStatus::signedIn ? 2 : 1);
    }
}

TEST(Logins, EvidenceForEachKindOfProfile) {
    TestHome home;
    const auto p = makeProfiles(8);
    const QString shop = "a.example";
    const QString other = "other.example";
    std::unordered_map<ProfilePtr, FactsPtr> facts;
    facts[p[0]] =
        signedInAtA({cookie(shop, "sid", T + 1), cookie("www.a.example", "SSO", T + 2), cookie(shop, "pref", T - 9)});

    auto neverSignedIn = std::make_shared<Facts>();
    // It holds a cookie for the shop but neither learned name, which reads as signed out. The
    // oauth mark does not change that.
    neverSignedIn->cookies = {cookie(shop, "pref", T - 5000, std::nullopt, false)};
    neverSignedIn->browserSignins[shop] = {"oauth"};
    facts[p[1]] = neverSignedIn;

    // signed in, but its cookies then were nothing to learn from
    auto signedInOnce = std::make_shared<Facts>();
    signedInOnce->steps = {hop("https://a.example/login", T + 100, VisitKind::form)};
    // The time fits the window, but the cookie is not HttpOnly, so pref stays unlearned.
    signedInOnce->cookies = {cookie(shop, "pref", T + 101, std::nullopt, false)};
    signedInOnce->browserSignins[shop] = {"oauth", "login-status"};
    facts[p[2]] = signedInOnce;

    auto deviceBound = std::make_shared<Facts>();
    deviceBound->cookies = {cookie(shop, "pref", T - 5000)};
    // A device-bound session outweighs the absent login cookies and is then the only reason given;
    // login-status is not listed beside it.
    deviceBound->browserSignins[shop] = {"device-bound", "login-status"};
    facts[p[3]] = deviceBound;

    auto noCookies = std::make_shared<Facts>();
    // Without a cookie for the site, oauth counts for nothing: the shop is judged by login-status
    // alone and the other site gets no status. The next profile has the same oauth mark plus a
    // cookie, and there it does count.
    noCookies->browserSignins[shop] = {"oauth", "login-status"};
    noCookies->browserSignins[other] = {"oauth"};
    facts[p[4]] = noCookies;

    auto oauthElsewhere = std::make_shared<Facts>();
    oauthElsewhere->cookies = {cookie(other, "x", T)};
    oauthElsewhere->browserSignins[other] = {"oauth"};
    facts[p[5]] = oauthElsewhere;

    facts[p[6]] = std::make_shared<Facts>();
    // Made from the same fields as p[0] but absent from the facts, so it must get no evidence
    // rather than that of p[0].
    const auto stranger = makeProfiles(1)[0];

    const Logins logins(facts, T + 1000);
    // Stops here if learning failed, because the reasons expected below spell out both names.
    ASSERT_EQ(logins.sessionNames().value(shop), (QSet<QString>{"sid", "SSO"}));
    const struct {
        ProfilePtr profile;
        QString site;
        Logins::Evidence evidence;
    } cases[] = {
        {p[0], shop, {LoginStatus::signedIn, {"login cookie SSO, sid"}}},
        {p[1], shop, {LoginStatus::signedOut, {"login cookie SSO, sid is gone"}}},
        {p[2],
         shop,
         {LoginStatus::signedInBefore, {"signed in here before", "site said signed in", "browser saw a sign-in"}}},
        {p[3], shop, {LoginStatus::signedIn, {"device-bound session"}}},
        {p[4], shop, {LoginStatus::signedInBefore, {"site said signed in"}}},
        {p[4], other, {}},
        {p[5], other, {LoginStatus::signedInBefore, {"browser saw a sign-in"}}},
        {p[5], shop, {}},
        {p[6], shop, {}},
        {stranger, shop, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logins.evidence(c.profile, c.site), c.evidence)
            << c.profile->id().toStdString() << " " << c.site.toStdString();
}

TEST(Logins, ASessionCookieOnlyPartlyThereStillCounts) {
    TestHome home;
    const auto p = makeProfiles(2);
    auto partial = std::make_shared<Facts>();
    // One learned name out of two is enough for signed in, and the reason lists only the one this
    // profile holds; sid is not reported as gone.
    partial->cookies = {cookie("a.example", "SSO", T - 5000)};
    const Logins logins(
        {{p[0], signedInAtA({cookie("a.example", "sid", T + 1), cookie("a.example", "SSO", T + 1)})}, {p[1], partial}},
        T + 10);
    EXPECT_EQ(logins.evidence(p[1], "a.example"), (Logins::Evidence{LoginStatus::signedIn, {"login cookie SSO"}}));
}
