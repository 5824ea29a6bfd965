/*
 * Checks the text, order and exit status of the command-line reports. Most tests fill a fixture
 * with hand-written browsers, visits and open profiles; it builds a fresh index from them, calls
 * one report with a fixed time and collects the printed lines for comparison. The later tests
 * leave the fixture aside: one starts child processes to be asked to quit, and the last sends each
 * mode through CLI::run to see that name and kind of argument pick the right report or a refusal.
 */
#include "Brevanto/CLI.h"

#include "Base/Dates.h"
#include "Platform/Clock.h"
#include "Platform/RunningApps.h"
#include "Support/ChromiumFixtures.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 2027-01-15 08:00 UTC, a Friday.
constexpr double now = 1.8e9;
constexpr double hour = 3600;
constexpr double day = 86400;

// Browsers and facts written by hand, dates in British English at UTC so the lines are fixed.
struct Reports {
    // Members are initialised in the order they are declared, and that order matters here: the
    // browsers take their application paths from the home, and the list is made from the two
    // browsers. Moving the home or a browser further down would use it before it exists.
    TestHome home;
    FixedClock clock{now};
    // Applications the machine cannot have: their versions are never read from a real one.
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", home.path() + "/Applications/Google Chrome.app",
                                      Family::chromium, "/x/Chrome");
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", home.path() + "/Applications/Firefox.app",
                                       Family::firefox, "/x/Firefox");
    std::vector<BrowserPtr> browsers{chrome, firefox};
    PerProfile<FactsPtr> facts;
    OpenMap open;
    QStringList out;
    CLI::Print print = [this](const QString& line) { out << line; };

    // The locale and time zone are set for the whole process, not for this object, so the
    // destructor has to put them back or later tests would print their dates in this form.
    Reports() {
        Dates::setForTesting("en_GB", "UTC");
        chrome->setProfiles(
            {{"Default", "Work", "me@work.example", "", "/x/Chrome/Default", std::nullopt, std::nullopt},
             {"Profile 1", "Home", "", "", "/x/Chrome/Profile 1", std::nullopt, std::nullopt},
             {"Profile 2", "A profile whose name runs far past the column", "", "", "/x/Chrome/Profile 2", std::nullopt,
              std::nullopt}});
        // Two profiles share one folder here. Their first fields differ only by the closing slash,
        // and the second carries 3 in its last field, which the browser listing prints as
        // "container 3".
        firefox->setProfiles({{"/x/Firefox/Profiles/abcd.default-release", "default-release", "", "",
                               "/x/Firefox/Profiles/abcd.default-release", std::nullopt, std::nullopt},
                              {"/x/Firefox/Profiles/abcd.default-release/", "Shopping container", "", "",
                               "/x/Firefox/Profiles/abcd.default-release", std::nullopt, 3}});
        // Every profile starts with its own empty facts, so a test can fill in one without
        // touching another, and of() finds an entry even for a profile with no visits.
        for (const BrowserPtr& browser : browsers)
            for (const ProfilePtr& profile : browser->profiles())
                facts.emplace(profile, std::make_shared<Facts>());
    }
    ~Reports() { Dates::setForTesting(std::nullopt, std::nullopt); }

    // These go by place in the lists given to setProfiles above. Putting a profile in front of
    // another there changes which one each name returns.
    ProfilePtr work() const { return chrome->profiles()[0]; }
    ProfilePtr home_() const { return chrome->profiles()[1]; }
    ProfilePtr longName() const { return chrome->profiles()[2]; }
    ProfilePtr fox() const { return firefox->profiles()[0]; }
    // Works for the profiles the constructor entered. A test that replaces the browsers and clears
    // the facts cannot use this, or visit(), for its new profiles.
    Facts& of(const ProfilePtr& profile) { return *facts.at(profile); }

    // Adds the same visit as often as asked, all at one moment. The host is the third part between
    // slashes: an address splits into "https:", an empty part and then the host. A title is stored
    // once for the address, and only if one is given.
    void visit(const ProfilePtr& profile, const QString& url, double time, int times = 1, const QString& title = {}) {
        const QString host = url.section(u'/', 2, 2);
        for (int i = 0; i < times; ++i)
            of(profile).visits.append(Visit{time, url, host, VisitKind::link});
        if (!title.isEmpty())
            of(profile).titles.insert(url, title);
    }

    // Built anew for each report, so facts a test changes between two reports are seen by the
    // second. Page search is asked for separately, and only the find mode does so.
    std::unique_ptr<Index> index(bool pages = false) const {
        return std::make_unique<Index>(browsers, facts, now, false, pages, QList<TakenBack>{});
    }

    QStringList orderReport(const QString& argument) {
        out.clear();
        const auto built = index();
        // One moment serves for both time points, so the report is never handed a start that lies
        // after its end. The index stays owned here until the report has returned, as the report
        // is given a reference to it.
        const auto moment = std::chrono::steady_clock::now();
        CLI::orderReport({browsers, *built, open, moment, moment}, argument, now, 0, print);
        return out;
    }

    // The report with its measured figures masked as "#", so that the rest compares exactly.
    QStringList linkReport(const QString& mode, const QString& argument, bool followPath = true) {
        out.clear();
        const auto built = index(mode == "--find");
        const auto moment = std::chrono::steady_clock::now();
        CLI::linkReport({browsers, *built, open, moment, moment}, mode, argument, followPath, print);
        // A number counts as measured only with "s" or "ms" after it, and the unit is kept: "12
        // ms" becomes "# ms" and "0.3s" becomes "#s", while the 5 of "5 profiles" stays. A number
        // before a word that starts with "s" would be masked too, so take care when rewording
        // these lines.
        static const QRegularExpression figure("\\d+(\\.\\d+)?( ?m?s)");
        QStringList masked;
        for (const QString& line : out) {
            // Only these three kinds of line hold timings. The others are compared as printed, so
            // digits in addresses, dates and visit counts are still checked.
            const bool timed = line.startsWith("warm route: ") || line.startsWith("page search: ")
                || line.contains(QRegularExpression("^\\d+ profiles in "));
            // replace() changes the string it is called on, so it works on a copy and the
            // collected line stays as it was.
            masked << (timed ? QString(line).replace(figure, "#\\2") : line);
        }
        return masked;
    }
};

}

TEST(CLIOrder, PositionsUsageFiguresAndOpenProfiles) {
    Reports r;
    // Four visits an hour old give a total of 4.0, while a single one three days old gives 0.9 and
    // not 1.0, so age lowers the weight. The last visit reads 07:00 because the fixed time is
    // 08:00 and one hour is taken off.
    r.visit(r.work(), "https://mail.example/", now - hour, 4);
    r.visit(r.fox(), "https://shop.example/", now - 3 * day);
    // Being open adds a word to the line but does not lift a profile. The long-named one is open
    // and has no visits, and still comes after Home, which is closed and has none either.
    r.open = {{r.fox(), 1}, {r.longName(), 1}};
    const QStringList expected = {
        " 1. Chrome · Work  fit now 2.08 · total 4.0 · last 15 Jan 2027, 07:00",
        " 2. Firefox · default-release  fit now 0.88 · total 0.9 · last 12 Jan 2027, 08:00 · open",
        " 3. Chrome · Home  fit now 0.00 · total 0.0 · last never",
        " 4. Chrome · A profile whose name runs far past the column  fit now 0.00 · total 0.0 · last never · open",
        " 5. Firefox · Shopping container  fit now 0.00 · total 0.0 · last never",
    };
    // An unknown order, or none, is the smart one.
    for (const char* argument : {"smart", "", "sideways"})
        EXPECT_EQ(r.orderReport(argument), expected) << argument;
    // Here the name decides and not the use: the long name begins with "A", so it passes Work with
    // its four visits. The first 18 characters end inside "profile", enough to tell which one
    // leads.
    EXPECT_EQ(r.orderReport("alphabetical").first().left(18), " 1. Chrome · A pro");
}

TEST(CLIOrder, TwoDigitPositionsAndNoProfiles) {
    Reports r;
    std::vector<Browser::ProfileFields> many;
    // Eleven profiles are the fewest that show both a padded and a two-digit position with one to
    // spare. The numbers in the names are compared as numbers: by plain text P10 and P11 would
    // follow P1, and the ninth place would go to P7 instead of P9.
    for (int i = 1; i <= 11; ++i)
        many.push_back(
            {QString("P%1").arg(i), QString("P%1").arg(i), "", "", "/x/Other/P", std::nullopt, std::nullopt});
    const BrowserPtr other =
        Browser::make("Other", "org.other", "/Applications/Other.app", Family::chromium, "/x/Other");
    other->setProfiles(many);
    // The browsers are replaced and the facts emptied together, so the index is built for profiles
    // that have no facts at all. They must still be listed.
    r.browsers = {other};
    r.facts.clear();
    const QStringList lines = r.orderReport("alphabetical");
    ASSERT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines[8].startsWith(" 9. Other · P9  fit now")) << lines[8].toStdString();
    EXPECT_TRUE(lines[9].startsWith("10. Other · P10  fit now")) << lines[9].toStdString();

    // With no browsers the report is one sentence, not an empty list, so the reader can tell that
    // it ran.
    r.browsers.clear();
    EXPECT_EQ(r.orderReport("smart"), QStringList{"No browser profiles were found."});
}

TEST(CLIRoute, CandidatesClicksAndClosingLines) {
    Reports r;
    // All 30 visits are to the repository and the routed link is a page below it that was never
    // visited, so the match has to come from the shared start of the path. That gives "30 of 30
    // visits" for Work, against 6 visits to the bare site elsewhere.
    r.visit(r.work(), "https://github.com/team/repo", now - hour, 30);
    r.visit(r.longName(), "https://github.com/", now - day, 6);
    r.of(r.home_()).unreadable = {"Cookies", "Login Data"};
    // Forty days before 15 January 2027 is 6 December 2026: 15 days lead back to 31 December and
    // 25 more to the 6th. The closing lines are expected to show that date.
    r.of(r.fox()).historyStopped = now - 40 * day;
    r.of(r.fox()).fromTabs = 3;
    // Work is entered with 0 and is still expected among the open profiles and in the click lines,
    // so having an entry is what counts here, not its number.
    r.open = {{r.longName(), 1}, {r.fox(), 1}, {r.work(), 0}};

    const QStringList lines = r.linkReport("--route", "https://github.com/team/repo/issues");
    const QStringList expected = {
        "warm route: # ms per link (background open-profile check: # ms), index build #s",
        "github.com — link",
        // The label column is as wide as the longest label: nothing is cut.
        "  1. Chrome · Work                                          used             "
        "https://github.com/team/repo/issues",
        "     30 recent visits, uses github.com/team/repo most (30 of 30 visits)",
        "  2. Chrome · A profile whose name runs far past the column used             "
        "https://github.com/team/repo/issues",
        "     6 recent visits",
        "  clicked in Chrome · A profile whose name runs far past the column: moves to Chrome · Work",
        "  clicked in Chrome · Work: stays, Work is where you use github.com most",
        "  clicked in Firefox · default-release: moves to Chrome · Work",
        "Couldn't read 2 files of Chrome · Home",
        "Firefox · default-release stopped saving history on 6 Dec 2026, 08:00",
        "3 visits came to Firefox · default-release from its saved tabs, not in its history",
        "Open: Chrome · A profile whose name runs far past the column, Chrome · Work, Firefox · default-release",
        "5 profiles in #s",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CLIRoute, UnsureMarkerSignInLineAndNothingOpen) {
    Reports r;
    // Both profiles get the same five visits at the same time, so neither is ahead and the report
    // has to say it is unsure. For the same reason no line may claim that a click would move.
    r.visit(r.work(), "https://accounts.example/", now - hour, 5);
    r.visit(r.home_(), "https://accounts.example/", now - hour, 5);
    // Nobody visited in the last quarter hour: no history database can be read here.
    const QStringList lines =
        r.linkReport("--route", "https://accounts.example/login?token=abcdefghijklmnopqrstuvwxyz");
    // The lines below are read by index, so a report that is too short must end the test here.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "sign-in link; on accounts.example in the last 15 min: nobody");
    EXPECT_EQ(lines[2], "accounts.example — link  (unsure: would ask)");
    EXPECT_FALSE(lines.join("\n").contains("clicked in"));
    // Counted from the end, as the number of candidate lines may vary: the last line is the
    // profile count and this is the one before it.
    EXPECT_EQ(lines.value(lines.size() - 2), "Open: none");

    // A plain link has no sign-in line, nor has a link without a host.
    EXPECT_EQ(r.linkReport("--route", "https://accounts.example/").value(1),
              "accounts.example — link  (unsure: would ask)");
    EXPECT_FALSE(r.linkReport("--route", "login?token=abcdefghijklmnopqrstuvwxyz").join("\n").contains("sign-in link"));
}

TEST(CLIRoute, SignInLineNamesRecentVisitors) {
    Reports r;
    const BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, r.home.path());
    browser->setProfiles({{"Work", "Work", "", "", r.home.path() + "/Work", std::nullopt, std::nullopt},
                          {"Home", "Home", "", "", r.home.path() + "/Home", std::nullopt, std::nullopt}});
    // These visits go into history databases under the home, not into the facts, because the
    // sign-in line looks there. 330 seconds is five and a half minutes and prints as 5, and 59
    // seconds prints as 0, so minutes are rounded down. The visit to a subdomain counts for the
    // site, and the latest visitor is named first although Work comes first in the list.
    ChromiumHistory(r.home.path() + "/Work")
        .url(1, "https://login.accounts.example/")
        .visit(1, chromeTime(now - 330), 0);
    ChromiumHistory(r.home.path() + "/Home").url(1, "https://accounts.example/").visit(1, chromeTime(now - 59), 0);
    r.browsers = {browser};
    r.facts.clear();
    const QStringList lines =
        r.linkReport("--route", "https://accounts.example/login?token=abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(lines.value(1),
              "sign-in link; on accounts.example in the last 15 min: Chrome · Home 0 min ago, Chrome · Work 5 min ago");
}

TEST(CLIRoute, FollowPathDecidesTheClickLines) {
    Reports r;
    // Work has 20 visits, all under the path the link shares; Home has 16 to the site itself. With
    // the path followed, Work is clearly the place. Without it only the site counts, and 16
    // against 20 is close enough for a click in Home to stay.
    r.visit(r.work(), "https://docs.example/team/alpha/page", now - hour, 20);
    r.visit(r.home_(), "https://docs.example/", now - hour, 16);
    r.open = {{r.home_(), 1}};
    // Only Home is open, so one click line is left after the filter, and the two runs differ in
    // nothing but the flag.
    const auto clicks = [&](bool followPath) {
        return r.linkReport("--route", "https://docs.example/team/alpha/other", followPath).filter("clicked in");
    };
    EXPECT_EQ(clicks(true), QStringList{"  clicked in Chrome · Home: moves to Chrome · Work"});
    EXPECT_EQ(clicks(false),
              QStringList{"  clicked in Chrome · Home: stays, Home uses docs.example almost as much as Work"});
}

TEST(CLIFind, PagesNotesAndTheMoreLine) {
    Reports r;
    // The site that matches by its domain is the service; its pages are left to it.
    r.visit(r.work(), "https://budget.example/", now - hour, 3, "Budget home");
    // Twelve pages about budgets elsewhere, one of them three addresses under one title.
    for (const char* path : {"a", "b", "c"})
        r.visit(r.work(), QString("https://plans.example/") + path, now - 600, 2, "Budget plan");
    r.visit(r.home_(), "https://sheets.example/budget", now - 2 * day, 1, "Budget sheet");
    // The first bookmark is also a visited page: it keeps its visit date and is marked
    // "bookmarked". The second was never visited, so it reads "bookmark" and has no date.
    r.of(r.home_()).bookmarks = {{"https://sheets.example/budget", "Budget sheet", now - 100 * day},
                                 {"https://bank.example/budget", "Budget at the bank", now - 5 * day}};
    // Each of the nine has a title of its own, so they stay nine entries. With the plan, the sheet
    // and the bank page that makes twelve: five are shown and "and 7 more" stands for the rest.
    for (int i = 1; i <= 9; ++i)
        r.visit(r.work(), QString("https://notes.example/%1").arg(i), now - (10 + i) * day, 1,
                QString("Budget %1").arg(i));

    const QStringList lines = r.linkReport("--find", "budget");
    // indexOf gives -1 when the heading is missing; the check after it stops the test before that
    // would be used as a position.
    const qsizetype pages = lines.indexOf("Pages with “budget”:");
    ASSERT_GE(pages, 0) << lines.join("\n").toStdString();
    // One service at most, though the search finds several sites.
    EXPECT_EQ(lines[0], "budget.example — domain");
    EXPECT_EQ(lines.filter(" — ").size(), 1) << lines.join("\n").toStdString();
    // Five pages take two lines each, a title and where it was seen, and the line for the rest
    // makes eleven.
    const QStringList shown = lines.mid(pages + 1, 11);
    EXPECT_EQ(shown.filter(QRegularExpression("^  \\d\\. ")).size(), 5);
    EXPECT_EQ(shown.last(), "  and 7 more");
    EXPECT_TRUE(lines.contains("  1. Budget plan  (3 pages)")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("  2. Budget sheet")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("     Chrome · Home · bookmark · https://bank.example/budget"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("     Chrome · Home · 13 Jan 2027, 08:00 · bookmarked · https://sheets.example/budget"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(
        lines.contains(QRegularExpression("^page search: \\d+ pages, \\d+ words, built in # ms; # ms per query$")))
        << lines.join("\n").toStdString();
    EXPECT_FALSE(lines.join("\n").contains("Nothing matches"));
}

TEST(CLIFind, NothingMatchesThenTheClosingLines) {
    Reports r;
    r.visit(r.work(), "https://wiki.example/", now - hour, 3, "Wiki");
    const QStringList lines = r.linkReport("--find", "zebra crossing");
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    // Singular forms are used for one page and one word. The closing lines follow even when
    // nothing was found.
    EXPECT_EQ(lines[0], "page search: 1 page, 1 word, built in # ms; # ms per query");
    EXPECT_EQ(lines[1], "Nothing matches “zebra crossing”.");
    EXPECT_EQ(lines[2], "Open: none");
    EXPECT_EQ(lines[3], "5 profiles in #s");
}

TEST(CLIBrowsers, ListingAndCount) {
    Reports r;
    // Two profile folders that differ only past the usual width of the column.
    const BrowserPtr nightly =
        Browser::make("Nightly", "org.mozilla.nightly", "/Applications/Nightly.app", Family::firefox, "/x/Nightly");
    // These folder names are 26 characters long and differ only in the last one. Cut at 22 they
    // would look the same, so the column widens to 26 for the whole listing, the other browsers
    // included.
    nightly->setProfiles({{"/x/Nightly/Profiles/q1w2e3r4.default-nightly-1", "default-nightly", "", "",
                           "/x/Nightly/Profiles/q1w2e3r4.default-nightly-1", std::nullopt, std::nullopt},
                          {"/x/Nightly/Profiles/q1w2e3r4.default-nightly-2", "other", "", "",
                           "/x/Nightly/Profiles/q1w2e3r4.default-nightly-2", std::nullopt, std::nullopt}});
    r.browsers.push_back(nightly);
    CLI::browsersReport(r.browsers, r.print);
    const QStringList expected = {
        "Chrome  com.google.Chrome  (chromium)",
        "  app:  " + r.home.path() + "/Applications/Google Chrome.app",
        "  data: /x/Chrome",
        "  - Default                    Work  <me@work.example>",
        "  - Profile 1                  Home",
        "  - Profile 2                  A profile whose name runs far past the column",
        "Firefox  org.mozilla.firefox  (firefox)",
        "  app:  " + r.home.path() + "/Applications/Firefox.app",
        "  data: /x/Firefox",
        "  - abcd.default-release       default-release",
        "  - abcd.default-release       Shopping container  container 3",
        "Nightly  org.mozilla.nightly  (firefox)",
        "  app:  /Applications/Nightly.app",
        "  data: /x/Nightly",
        "  - q1w2e3r4.default-nightly-1 default-nightly",
        "  - q1w2e3r4.default-nightly-2 other",
        "3 browsers, 7 profiles",
    };
    EXPECT_EQ(r.out, expected);

    // The usual width, and the counts in the singular.
    r.out.clear();
    CLI::browsersReport({r.firefox}, r.print);
    // With no long name about, the column is 22 wide: the folder name has 20 characters, so two
    // spaces of padding and one between the columns make the three seen here.
    EXPECT_EQ(r.out.value(3), "  - abcd.default-release   default-release");
    r.out.clear();
    const BrowserPtr one = Browser::make("One", "org.one", "/Applications/One.app", Family::chromium, "/x/One");
    one->setProfiles({{"Default", "Me", "", "", "/x/One/Default", std::nullopt, std::nullopt}});
    CLI::browsersReport({one}, r.print);
    EXPECT_EQ(r.out.value(r.out.size() - 1), "1 browser, 1 profile");
    r.out.clear();
    CLI::browsersReport({}, r.print);
    EXPECT_EQ(r.out, QStringList{"0 browsers, 0 profiles"});
    // A longer text is cut to the width exactly, with no mark to show it: the 22nd character is
    // the "n" of "name".
    EXPECT_EQ(CLI::fitted(u"a-much-longer-folder-name-than-fits", 22), "a-much-longer-folder-n");
}

TEST(CLIProfiles, SortedRecordsAndAnEmptyList) {
    Reports r;
    CLI::profilesReport(r.browsers, r.print);
    // Printed line by line, each line of the document whole.
    ASSERT_GT(r.out.size(), 1);
    const QString text = r.out.join('\n');
    EXPECT_TRUE(text.contains("\"" + r.home.path() + "/Applications/Google Chrome.app\""))
        << "a slash is written as itself";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonArray list = document.array();
    ASSERT_EQ(list.size(), 5);
    // The whole record is compared, so an added or missing member fails. The key joins the
    // browser's identifier and the profile's first field with a bar. The first record is Work, not
    // the long name that starts with "A", so the records are not put in order of their labels.
    EXPECT_EQ(list[0].toObject(),
              (QJsonObject{{"app", r.home.path() + "/Applications/Google Chrome.app"},
                           {"browser", "Chrome"},
                           {"email", "me@work.example"},
                           {"key", "com.google.Chrome|Default"},
                           {"label", "Chrome · Work"},
                           {"name", "Work"}}));
    EXPECT_EQ(list[4].toObject()["label"].toString(), "Firefox · Shopping container");
    // Members in name order, one per line.
    EXPECT_LT(text.indexOf("\"app\""), text.indexOf("\"browser\""));
    // The order is checked in the printed text, since a parsed QJsonObject no longer tells how its
    // members were written.
    EXPECT_LT(text.indexOf("\"label\""), text.indexOf("\"name\""));

    // No profiles must still print a valid document, an empty array, so that a program reading it
    // need not treat this case apart.
    r.out.clear();
    CLI::profilesReport({}, r.print);
    const QJsonDocument empty = QJsonDocument::fromJson(r.out.join('\n').toUtf8());
    EXPECT_TRUE(empty.isArray());
    EXPECT_TRUE(empty.array().isEmpty());
}

TEST(CLICheck, SeenVersionsAndProblems) {
    Reports r;
    // Neither application exists, so both versions read "?"; Chrome's profile list is missing.
    const struct {
        // The versions seen last time, as identifier=version pairs with commas between them. The
        // update is named only if a version was seen and differs from the present one: "?" against
        // "?" is no change, "120.0" against "?" is.
        const char* argument;
        const char* problem;
    } cases[] = {
        {"", "Chrome no longer lists its profiles where we read them."},
        {"com.google.Chrome=?", "Chrome no longer lists its profiles where we read them."},
        {"com.google.Chrome=120.0", "Chrome no longer lists its profiles where we read them after it updated to ?."},
        // Split at the first "=": the version seen is "=?"; the update is named.
        {"com.google.Chrome==?", "Chrome no longer lists its profiles where we read them after it updated to ?."},
        // Malformed parts are skipped.
        {",com.google.Chrome,=1,com.google.Chrome=,", "Chrome no longer lists its profiles where we read them."},
        // A later pair wins.
        {"com.google.Chrome=1,com.google.Chrome=?", "Chrome no longer lists its profiles where we read them."},
    };
    for (const auto& c : cases) {
        r.out.clear();
        // The version lines come first and do not depend on the argument; they show what is
        // installed now. Only the problem line changes from case to case.
        CLI::checkReport(r.browsers, c.argument, r.print);
        EXPECT_EQ(r.out, (QStringList{"com.google.Chrome ?", "org.mozilla.firefox ?", c.problem})) << c.argument;
    }
    r.out.clear();
    CLI::checkReport({}, "", r.print);
    EXPECT_EQ(r.out, QStringList{"Every browser's profiles are where they were read."});
}

namespace {

// A registered copy of the application in a child process; it quits on the polite request
// unless told to ignore it.
pid_t startCopy(bool ignoresQuit) {
    // The pipe makes the parent wait. The child writes one byte once it is registered, so a quit
    // request sent after this function returns cannot miss it.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Set before registering: once the copy can be found it may be asked to quit at any
        // moment, and a request that came first would end it.
        if (ignoresQuit)
            std::signal(SIGTERM, SIG_IGN);
        RunningApps::registerApplication("com.quorvel.brevanto");
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // The caller owns the child and has to collect it with waitpid, or it stays behind as a
    // finished process.
    return child;
}

}

TEST(CLIQuit, NoCopyOneThatQuitsAndOneThatDoesNot) {
    QTemporaryDir registry;
    RunningApps::setRegistryForTesting(registry.path());
    QStringList out;
    const CLI::Print print = [&](const QString& line) { out << line; };

    // This process never counts itself.
    RunningApps::registerApplication("com.quorvel.brevanto");
    // Only this process is registered, so counting itself would make it ask itself to quit and end
    // the test run. Nothing to quit is a success, with status 0.
    EXPECT_EQ(CLI::quit(print), 0);
    EXPECT_EQ(out, QStringList{"Brevanto isn't running."});
    RunningApps::unregisterApplication();

    out.clear();
    const pid_t polite = startCopy(false);
    ASSERT_GT(polite, 0);
    // The child is collected only after this returns, so a process that has ended but is not yet
    // waited for must already count as having quit.
    EXPECT_EQ(CLI::quit(print), 0);
    EXPECT_EQ(out, QStringList{"✓ Brevanto quit."});
    ::waitpid(polite, nullptr, 0);

    out.clear();
    const pid_t stubborn = startCopy(true);
    ASSERT_GT(stubborn, 0);
    // This takes the full five seconds, as the child ignores the request. It is left running,
    // which is why the test then ends it with SIGKILL, a signal that cannot be ignored.
    EXPECT_EQ(CLI::quit(print), 1);
    EXPECT_EQ(out, QStringList{"Brevanto didn't quit within 5 s."});
    ::kill(stubborn, SIGKILL);
    ::waitpid(stubborn, nullptr, 0);
    RunningApps::setRegistryForTesting(std::nullopt);
}

TEST(CLIRun, ModesByNameAndKind) {
    // Nothing to discover and no running copy: each mode's first line tells which one ran.
    TestHome home;
    QTemporaryDir registry;
    RunningApps::setRegistryForTesting(registry.path());
    // Left empty on purpose: it marks the rows that use the overload without an argument. An empty
    // string is something else, an argument that happens to be empty, and "--quit" is refused with
    // one.
    const std::optional<QString> bare;
    const struct {
        const char* mode;
        std::optional<QString> argument;   // nothing: run as a bare mode
        int status;
        const char* first;   // how the first printed line begins; nothing printed when null
    } cases[] = {
        {"--find", "budget", 0, "page search: "},
        {"--route", "https://a.example/", 0, "warm route: "},
        {"--check", "", 0, "Every browser's profiles are where they were read."},
        {"--order", "", 0, "No browser profiles were found."},
        {"--browsers", bare, 0, "0 browsers, 0 profiles"},
        {"--profiles", bare, 0, "["},
        {"--quit", bare, 0, "Brevanto isn't running."},
        {"--clean", "https://a.example/", 0, "https://a.example/"},
        {"--expand", "https://a.example/", 0, "The list of short-link sites couldn't be fetched"},
        // Refused arguments print nothing on standard output.
        {"--origin", "https://a.example/", 2, nullptr},
        {"--order", "sideways", 2, nullptr},
        // Each overload runs its own kind of mode only.
        {"--browsers", "", 2, nullptr},
        {"--quit", "", 2, nullptr},
        {"--find", bare, 2, nullptr},
        {"--check", bare, 2, nullptr},
        {"--nothing", "x", 2, nullptr},
        {"--nothing", bare, 2, nullptr},
    };
    for (const auto& c : cases) {
        QStringList out;
        const CLI::Print print = [&](const QString& line) { out << line; };
        // Whether the row holds an argument picks the overload. The order "sideways" is refused
        // with 2 on this way in, although orderReport, called directly, takes it as the smart
        // order.
        const int status = c.argument ? CLI::run(c.mode, *c.argument, print) : CLI::run(c.mode, print);
        const std::string label =
            (QString(c.mode) + (c.argument ? " \"" + *c.argument + "\"" : QString())).toStdString();
        EXPECT_EQ(status, c.status) << label;
        if (c.first)
            EXPECT_TRUE(!out.isEmpty() && out.front().startsWith(c.first))
                << label << ": " << out.join('\n').toStdString();
        else
            EXPECT_EQ(out, QStringList()) << label;
    }
    RunningApps::setRegistryForTesting(std::nullopt);
}
