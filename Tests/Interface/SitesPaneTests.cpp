/*
 * Checks the model behind the settings pane for site rules, app rules and learned choices, first
 * directly and then through the QML pane drawn from it. A fixture joins a small world of two
 * browsers and four profiles to a preferences store and a settings model, and the tests change the
 * store and read the model's rows back as plain strings. The pane tests reuse that fixture and add
 * a window, pressing controls by their accessible names and looking at both the screen and the
 * store. Running apps, icons, background work and dates are replaced through static hooks, which
 * have to be put back after each test because they outlive the fixture.
 */
#include "Base/Dates.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SitesModel.h"
#include "Platform/PropertyList.h"
#include "Ranking/Index.h"
#include "Store/PrefsFixture.h"
#include "Store/RulesTransfer.h"
#include "Support/Accessibility.h"
#include "Support/FakeProcesses.h"
#include "Support/QmlScene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Chrome's Alpha (a@ACME.com), Beta and Gamma, and Firefox's Default.
struct World {
    // The identifier is the first half of a profile's key: the tests write a key as identifier,
    // bar, profile id, so "com.google.Chrome|Z" names a Chrome profile that is not in this world.
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/x/Firefox");
    std::shared_ptr<const Index> index;

    // The order of browsers and profiles here fixes the numbers the tests use: 0 is Alpha, 1 Beta,
    // 2 Gamma and 3 Firefox's Default. Inserting a profile anywhere but at the end shifts them and
    // changes what the expectations mean.
    World() {
        chrome->setProfiles({{"A", "Alpha", "a@ACME.com", "", "/x/Chrome/A", {}, {}},
                             {"B", "Beta", "", "", "/x/Chrome/B", {}, {}},
                             {"C", "Gamma", "", "", "/x/Chrome/C", {}, {}}});
        firefox->setProfiles({{"d", "Default", "", "", "/x/Firefox/d", {}, {}}});
        // The index is given an entry for each profile, even though the facts are empty, so
        // nothing in the ranking data favours one profile over another.
        PerProfile<FactsPtr> facts;
        for (const BrowserPtr& browser : {chrome, firefox}) {
            for (const ProfilePtr& profile : browser->profiles())
                facts.emplace(profile, std::make_shared<Facts>());
        }
        index = std::make_shared<const Index>(std::vector<BrowserPtr>{chrome, firefox}, facts, 1.8e9, false, false,
                                              QList<TakenBack>{});
    }
    // There is no range check: `which` must be 0 to 3.
    const Profile& profile(int which) const { return *index->profiles()[size_t(which)]; }
    QString key(int which) const { return profile(which).key(); }
};

// Takes one column out of a list of row maps, in row order, so a test can compare a whole column
// at once. A row without the field gives "", the same as a row whose field is empty, so a misspelt
// field name shows up as a list of empty strings.
QStringList values(const QVariantList& rows, const char* field) {
    QStringList result;
    for (const QVariant& row : rows)
        result << row.toMap().value(QString::fromUtf8(field)).toString();
    return result;
}

}

class SitesTest : public PrefsTest {
protected:
    // The base class goes first because `defaults()` belongs to it. Language and time zone are
    // pinned so that expected dates such as "7 Mar 2026" do not depend on the machine. The index
    // is handed over as a function that looks at `withIndex` on each call, which lets a test take
    // the index away or bring it back later.
    void SetUp() override {
        PrefsTest::SetUp();
        Dates::setForTesting("en_GB", "UTC");
        prefs = std::make_shared<Prefs>(defaults());
        settings = std::make_unique<SettingsModel>([this] { return withIndex ? world.index : nullptr; }, *prefs);
        sites.setSettings(settings.get());
    }
    // Calling a hook without an argument removes the test's replacement. The hooks are static, so
    // a lambda left behind would reach the next test in the process, possibly with references to
    // locals that are gone.
    void TearDown() override {
        SitesModel::setRunningAppsForTesting();
        SitesModel::setIconsForTesting();
        SitesModel::setBackgroundForTesting();
        Dates::setForTesting(std::nullopt, std::nullopt);
        PrefsTest::TearDown();
    }

    // Builds one learned choice, dated `age` seconds before the fixture's `now`. A positive weight
    // stands for a pick and a negative one for an undo; `source` is the app the link came from,
    // and without it the choice names no app.
    Learned pick(const QString& site, int profile, double weight, double age = 3600,
                 std::optional<QString> source = std::nullopt) const {
        return Learned{site, std::move(source), world.key(profile), weight, now - age, std::nullopt};
    }

    // Members are destroyed in reverse order: `sites` goes before `settings`, whose raw pointer it
    // was given, and `settings` before the `prefs` it was built on. Keep the declarations in this
    // order.
    World world;
    bool withIndex = true;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> settings;
    SitesModel sites;
};

TEST_F(SitesTest, RuleRowsJoinTheUsersAndTheOrganizationsBySite) {
    EXPECT_TRUE(sites.ruleRows().isEmpty());
    EXPECT_EQ(sites.countNote(), "");
    prefs->setRule("b.com", world.profile(1));
    EXPECT_EQ(sites.countNote(), "1 rule · a rule beats the ranking for every link to that site.");

    writeManaged({{"managedRules",
                   QVariantMap{{"example.com", "@acme.com"},
                               {"nofit.org", "@nowhere.org"},
                               {"mine.org", "@nowhere.org"},
                               {"over.net", "@acme.com"}}}});
    // Where both sides name a site, the organization wins if its rule fits a profile: over.net
    // shows Alpha, not the user's Gamma. If it fits none, the user's rule stands: mine.org shows
    // Default.
    prefs->setRules({{"b.com", world.key(1)},
                     {"gone.io", "com.google.Chrome|Z"},
                     {"mine.org", world.key(3)},
                     {"over.net", world.key(2)}});
    // A date of 0 and one that is not a number both leave the column empty. 1772884800 is noon UTC
    // on 7 March 2026, far enough from midnight to be easy to read.
    prefs->setRuleDates(
        {{"b.com", 0}, {"gone.io", std::numeric_limits<double>::quiet_NaN()}, {"mine.org", 1772884800}});
    const QVariantList rows = sites.ruleRows();
    // Rows come sorted by site whoever owns them, and the columns below follow this same order.
    EXPECT_EQ(values(rows, "site"),
              QStringList({"b.com", "example.com", "gone.io", "mine.org", "nofit.org", "over.net"}));
    EXPECT_EQ(values(rows, "owner"),
              QStringList({"user", "organization", "user", "user", "organization", "organization"}));
    EXPECT_EQ(values(rows, "name"), QStringList({"Beta", "Alpha", "", "Default", "", "Alpha"}));
    EXPECT_EQ(values(rows, "browser"), QStringList({" · Chrome", " · Chrome", "", " · Firefox", "", " · Chrome"}));
    EXPECT_EQ(values(rows, "warn"),
              QStringList({"", "", "A profile that no longer exists", "", "No profile here fits “@nowhere.org”", ""}));
    EXPECT_EQ(values(rows, "added"),
              QStringList({"", "Your organization", "", "7 Mar 2026", "Your organization", "Your organization"}));
    EXPECT_EQ(values(rows, "tile"), QStringList({"B", "E", "G", "M", "N", "O"}));
    // Four managed and four user rules share two sites, and a shared site counts once: 4 + 4 - 2 =
    // 6.
    EXPECT_EQ(sites.countNote(), "6 rules · a rule beats the ranking for every link to that site.");

    // A managed value of the wrong shape is no managed rule.
    writeManaged({{"managedRules", QVariantMap{{"example.com", 3}}}});
    // With the managed rules gone, over.net falls back to the user's own rule, which was hidden
    // but still stored.
    EXPECT_EQ(values(sites.ruleRows(), "site"), QStringList({"b.com", "gone.io", "mine.org", "over.net"}));
}

TEST_F(SitesTest, AddingARuleTakesTheTypedSiteAndAChosenProfile) {
    const QString beta = world.key(1);
    // The check wants a site that has a dot and no inner space, and a key that is not empty. It
    // does not ask whether the key names a profile: "x" passes here, and `addSiteRule` is what
    // turns down an unknown one.
    const struct {
        const char* text;
        const char* key;
        bool can;
    } cases[] = {
        {"localhost", "x", false},          {"foo bar.com", "x", false}, {"", "x", false},
        {"github.com", "", false},          {"github.com", "x", true},   {"  Mail.Google.com/inbox?x=1 ", "x", true},
        {"https://a.b.co.uk/x", "x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sites.canAddSite(c.text, c.key), c.can) << c.text;

    // The text is trimmed and lowercased, the path and query are dropped, and the host is cut down
    // to its main domain, so "  Mail.Google.com/inbox?x=1 " is stored as "google.com".
    EXPECT_TRUE(sites.addSiteRule("  Mail.Google.com/inbox?x=1 ", beta));
    EXPECT_EQ(prefs->rules(), (TextMap{{"google.com", beta}}));
    EXPECT_EQ(prefs->ruleDates().value("google.com"), now);
    // A profile the index no longer has stores nothing.
    EXPECT_FALSE(sites.addSiteRule("github.com", "com.google.Chrome|Z"));
    EXPECT_EQ(prefs->rules().size(), 1);
    // Removing a rule has to take its date along, or a later rule for the same site could start
    // with a stale one.
    sites.removeRule("google.com");
    EXPECT_TRUE(prefs->rules().isEmpty());
    EXPECT_TRUE(prefs->ruleDates().isEmpty());

    // Without an index no key can be looked up, so even Beta's valid key is refused.
    withIndex = false;
    EXPECT_TRUE(sites.profileEntries().isEmpty());
    EXPECT_FALSE(sites.addSiteRule("github.com", beta));
}

TEST_F(SitesTest, AppRulesAndTheAppsTheMenuOffers) {
    // An app rule is known by its identifier or, when that is empty, by its name. Both kinds are
    // set here, out of order, so that the sorting shows.
    prefs->setAppRule("us.zoom.xos", "Zoom", world.profile(0));
    prefs->setAppRule("", "slack", world.profile(1));
    prefs->setAppRule("com.apple.mail", "Mail", world.profile(3));
    prefs->setAppRule("", "Web.apps", world.profile(0));
    // The rule for a missing profile is appended to the list by hand, since `setAppRule` takes an
    // existing profile. Its date of 0 gives the one empty "added" below.
    QList<AppRule> withGone = prefs->appRules();
    withGone.append(AppRule{"x.gone", "Zoom", "com.google.Chrome|Z", 0});
    prefs->setAppRules(withGone);
    SitesModel::setIconsForTesting([](const QString&) { return std::nullopt; });
    const QVariantList rows = sites.appRows();
    // Sorting by name minds case, which puts "slack" after "Zoom". A rule without an identifier
    // gets its lowercased name as the row's id: "Web.apps" becomes "web.apps".
    EXPECT_EQ(values(rows, "appName"), QStringList({"Mail", "Web.apps", "Zoom", "Zoom", "slack"}));
    EXPECT_EQ(values(rows, "id"), QStringList({"com.apple.mail", "web.apps", "us.zoom.xos", "x.gone", "slack"}));
    EXPECT_EQ(values(rows, "warn"), QStringList({"", "", "", "A profile that no longer exists", ""}));
    EXPECT_EQ(values(rows, "added"), QStringList({"15 Jan 2027", "15 Jan 2027", "15 Jan 2027", "", "15 Jan 2027"}));
    EXPECT_EQ(rows.front().toMap().value("help"), "Remove the rule for Mail");

    // With an empty identifier the name decides, whatever its case: "SLACK" removes the rule for
    // "slack" and leaves four of five.
    sites.removeAppRule("", "SLACK");
    EXPECT_EQ(prefs->appRules().size(), 4);
    EXPECT_TRUE(sites.addAppRule("", "Slack", world.key(2)));
    EXPECT_EQ(prefs->appRules().back(), (AppRule{"", "Slack", world.key(2), now}));
    EXPECT_FALSE(sites.addAppRule("", "Notes", "com.google.Chrome|Z"));

    // Learned names, and running apps that send links other than browsers and this program.
    prefs->setLearned({pick("a.com", 0, 1, 60, "slack"), pick("b.com", 0, 1, 60, "Mail"), pick("c.com", 0, 1)});
    const auto app = [](const char* id, const char* name, const char* location) {
        return Activation::App{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(location), 1};
    };
    // Besides the browser and this program, the list holds two more that must not be offered: a
    // helper nested inside another app's bundle and an app without an identifier.
    SitesModel::setRunningAppsForTesting([&] {
        return QList<Activation::App>{
            app("com.tinyspeck.slackmacgap", "Slack", "/nowhere/Slack.app"),
            app("com.google.Chrome", "Google Chrome", "/nowhere/Chrome.app"),
            app("com.quorvel.brevanto", "Brevanto", "/nowhere/Brevanto.app"),
            app("com.acme.helper", "Helper", "/nowhere/Acme.app/Contents/Helper.app"),
            app("", "Nameless", "/nowhere/Nameless.app"),
            app("us.zoom.xos", "zoom.us", "/nowhere/zoom.us.app"),
        };
    });
    const QVariantList offered = sites.appEntries();
    // The learned "slack" and the running "Slack" become one entry, which takes the running app's
    // name and identifier. "Mail" is known only from a learned choice, so its identifier is empty.
    // The choice for c.com has no source and adds nothing.
    EXPECT_EQ(values(offered, "name"), QStringList({"Mail", "Slack", "zoom.us"}));
    EXPECT_EQ(values(offered, "app"), QStringList({"", "com.tinyspeck.slackmacgap", "us.zoom.xos"}));
}

// A Linux desktop has few or no programs in application bundles: the menu offers the programs
// running the Linux way, by their desktop entries, and still leaves out the browsers among them.
TEST_F(SitesTest, TheMenuOffersRunningProgramsInstalledTheLinuxWay) {
    // Canonical paths keep the entries and the process list in agreement even if the temporary
    // home is reached through a symbolic link. The program has to exist first, as Qt returns an
    // empty string for a missing file.
    const QString chat = QFileInfo(home.program("usr/bin/chat")).canonicalFilePath();
    const QString mail = QFileInfo(home.program("usr/bin/mail")).canonicalFilePath();
    const QString chrome = QFileInfo(home.program("usr/bin/google-chrome-stable")).canonicalFilePath();
    home.write("usr/share/applications/org.example.Chat.desktop", desktopEntry("Chat", chat + " %U", "text/plain;"));
    home.write("usr/share/applications/org.example.Mail.desktop", desktopEntry("Mail", mail, "text/plain;"));
    home.write("usr/share/applications/google-chrome.desktop", desktopEntry("Google Chrome", chrome + " %U"));
    FakeProcesses processes;
    // A script an interpreter runs, its helper, a program run as it is, and a browser.
    processes.add(40, 1, "/usr/bin/python3.11", {"/usr/bin/python3", chat});
    // The helper runs the same script as its parent, so Chat must still appear once.
    processes.add(41, 40, "/usr/bin/python3.11", {"/usr/bin/python3", chat, "--helper"});
    processes.add(42, 1, mail, {mail});
    // The executable differs from the path in the desktop entry; the launcher's path appears only
    // as the first argument, and the browser must be recognised all the same.
    processes.add(43, 1, "/opt/google/chrome/chrome", {chrome});
    // No desktop entry names this shell, so the menu leaves it out.
    processes.add(44, 1, "/usr/bin/bash", {"bash"});
    // As the application's delegate names desktop entries.
    Activation::setDesktopIdentifier(desktopBundleIdentifier);

    const QVariantList offered = sites.appEntries();
    // `TearDown` does not reset this hook, so the test does it itself as soon as the entries have
    // been read.
    Activation::setDesktopIdentifier({});
    EXPECT_EQ(values(offered, "name"), QStringList({"Chat", "Mail"}));
    EXPECT_EQ(values(offered, "app"), QStringList({"org.example.Chat", "org.example.Mail"}));
}

TEST_F(SitesTest, OtherChoosesABundleOrADesktopEntryButNoBrowser) {
    // Writes a minimal app bundle and returns its path. The file is closed when the lambda
    // returns, so its contents are on disk before `chosenApp` reads them.
    const auto bundle = [this](const QString& folder, const QVariantMap& info) {
        const QString path = home.path() + "/Applications/" + folder;
        EXPECT_TRUE(QDir().mkpath(path + "/Contents"));
        QFile file(path + "/Contents/Info.plist");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*PropertyList::serialize(info, PropertyList::Format::xml));
        return path;
    };
    const auto entry = [this](const QString& name, const QString& body) {
        const QString path = home.path() + "/share/applications/" + name;
        EXPECT_TRUE(QDir().mkpath(home.path() + "/share/applications"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Desktop Entry]\nType=Application\nExec=/bin/true\n" + body).toUtf8());
        return path;
    };
    // Chrome is refused because it is in this set. "web.desktop" is not in the set and is refused
    // for declaring that it handles https links.
    const QSet<QString> browsers{"com.google.Chrome"};
    const struct {
        QString path;
        std::optional<AppRule> chosen;
    } cases[] = {
        {bundle("Web.apps.app", {{"CFBundleIdentifier", "com.acme.web"}}), AppRule{"com.acme.web", "Web.apps", "", 0}},
        {bundle("Chrome.app", {{"CFBundleIdentifier", "com.google.Chrome"}}), std::nullopt},
        {bundle("Me.app", {{"CFBundleIdentifier", "com.quorvel.brevanto"}}), std::nullopt},
        {bundle("Blank.app", {{"CFBundleName", "Blank"}}), std::nullopt},
        {entry("org.gnome.Evolution.desktop", "Name=Evolution\n"), AppRule{"org.gnome.Evolution", "Evolution", "", 0}},
        {entry("web.desktop", "Name=Web\nMimeType=x-scheme-handler/https;\n"), std::nullopt},
        {home.path() + "/nothing.desktop", std::nullopt},
    };
    // An accepted app has no profile or date yet. Its name is the bundle's folder without the
    // final ".app", so "Web.apps.app" gives "Web.apps"; a desktop entry's identifier is its file
    // name without ".desktop".
    for (const auto& c : cases)
        EXPECT_EQ(SitesModel::chosenApp(c.path, browsers), c.chosen) << c.path.toStdString();

    // Without a chooser installed, browsing gives a null value, which the caller can tell from a
    // chosen app.
    EXPECT_TRUE(sites.browse().isNull());
    const QString chosen = cases[0].path;
    settings->setFacilities({.chooseApp = [&chosen] { return std::optional(chosen); }});
    EXPECT_EQ(sites.browse().toMap(), (QVariantMap{{"app", "com.acme.web"}, {"name", "Web.apps"}}));
}

TEST_F(SitesTest, LearnedRowsSumUpEachSite) {
    EXPECT_EQ(sites.learnedHeader(), "Learned from your choices");
    EXPECT_EQ(sites.learnedNote(), "Kept on this computer.");

    // The newer choice sets the age: 3 × 86400 seconds is exactly 3 days. The apps are listed by
    // name, so Mail comes before Slack although Slack was given first.
    prefs->setLearned({pick("one.com", 0, 1, 3 * 86400 + 5, "Slack"), pick("one.com", 0, 1, 3 * 86400, "Mail")});
    EXPECT_EQ(sites.learnedHeader(), "Learned from your choices");
    EXPECT_EQ(sites.learnedNote(), "Kept on this computer. A choice counts half after two months.");
    QVariantMap row = sites.learnedRows().front().toMap();
    EXPECT_EQ(row.value("age"), "3 days ago · from Mail, Slack");
    EXPECT_EQ(row.value("rule"), "Always open one.com in Alpha");
    EXPECT_EQ(row.value("forget"), "Forget one.com");
    const QVariantList picks = row.value("picks").toList();
    // Two picks of the same profile share one line with a count.
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.front().toMap().value("picked"), "picked 2×");
    EXPECT_EQ(picks.front().toMap().value("undone"), "");

    // Four profiles: two lines and "+2 more"; an unknown profile warns.
    prefs->setLearned({pick("many.com", 0, 1), pick("many.com", 1, 1), pick("many.com", 1, -1), pick("many.com", 2, 1),
                       Learned{"many.com", std::nullopt, "com.google.Chrome|Z", 3, now - 60, std::nullopt},
                       pick("old.com", 0, 1, std::numeric_limits<double>::quiet_NaN()),
                       pick("older.com", 0, 1, -1e308)});
    EXPECT_EQ(sites.learnedHeader(), "Learned from your choices · 3 sites");
    QMap<QString, QVariantMap> bySite;
    for (const QVariant& each : sites.learnedRows())
        bySite.insert(each.toMap().value("site").toString(), each.toMap());
    // One time is not a number. The other has a huge negative age, which puts it far in the
    // future. Neither gives a usable number of days, so both read "long ago".
    EXPECT_EQ(bySite.value("old.com").value("age"), "long ago");
    EXPECT_EQ(bySite.value("older.com").value("age"), "long ago");
    row = bySite.value("many.com");
    EXPECT_EQ(row.value("age"), "today");
    EXPECT_EQ(row.value("more"), "+2 more");
    // The missing profile comes first because its weight of 3 is the largest. The count beside it
    // is still 1×, since it counts choices and not their weight.
    EXPECT_EQ(values(row.value("picks").toList(), "warn"), QStringList({"A profile that no longer exists", ""}));
    EXPECT_EQ(values(row.value("picks").toList(), "picked"), QStringList({"picked 1×", "picked 1×"}));

    // Make Rule: only for a steady habit of a known profile on a site without the user's rule.
    const struct {
        const char* what;
        QList<Learned> picks;
        bool offered;
    } cases[] = {
        {"A 2 picks, B 1 undo", {pick("s.com", 0, 1), pick("s.com", 0, 1), pick("s.com", 1, -1)}, true},
        {"A 2 picks, B 1 pick", {pick("s.com", 0, 1), pick("s.com", 0, 1), pick("s.com", 1, 1)}, false},
        {"A 1 pick", {pick("s.com", 0, 1)}, false},
        {"A 2 picks and 1 undo", {pick("s.com", 0, 1), pick("s.com", 0, 1), pick("s.com", 0, -1)}, false},
    };
    for (const auto& c : cases) {
        prefs->setLearned(c.picks);
        // An empty "rule" text means no offer. The cases show that two picks are enough, that an
        // undo of another profile does no harm, and that a pick of another profile or an undo of
        // the same one withdraws the offer.
        EXPECT_EQ(!sites.learnedRows().front().toMap().value("rule").toString().isEmpty(), c.offered) << c.what;
    }
    // The loop ended on a case without an offer, so the first one is put back before a rule is
    // made from it.
    prefs->setLearned(cases[0].picks);
    sites.makeRule("s.com");
    EXPECT_EQ(prefs->rules(), (TextMap{{"s.com", world.key(0)}}));
    // The learned row stays after the rule is made; only the offer goes, because the site now has
    // the user's rule.
    EXPECT_EQ(sites.learnedRows().front().toMap().value("rule"), "");

    sites.forget("s.com");
    EXPECT_TRUE(prefs->learned().isEmpty());
    prefs->setLearned(cases[0].picks);
    sites.forgetAll();
    EXPECT_TRUE(sites.learnedRows().isEmpty());
}

// Adds a real window to the model tests. `scene` belongs to the derived class and is therefore
// destroyed before the settings and model it shows.
class SitesPaneTest : public SitesTest {
protected:
    // Call this after setting any hooks or data the pane should start with. The height leaves room
    // for the whole pane without scrolling. The `ASSERT` returns from this function only, so a
    // test goes on even when the window was never exposed.
    void load() {
        scene.window.resize(592, 1400);
        scene.load(R"(Flickable { width: 592; height: 1400; contentHeight: pane.implicitHeight
            SitesPane { id: pane; objectName: "pane"; width: 592 } })");
        scene.find("pane")->setProperty("settings", QVariant::fromValue(settings.get()));
        scene.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    }
    QQuickItem* item(const char* name) { return scene.find(name); }
    QString text(const char* name) { return item(name)->property("text").toString(); }

    Scene scene;
};

TEST_F(SitesPaneTest, TheAddRowTheRulesFileAndTheWalk) {
    SitesModel::setIconsForTesting([](const QString&) { return std::nullopt; });
    prefs->setAppRule("", "Mail", world.profile(3));
    prefs->setLearned({pick("one.com", 0, 1)});
    load();
    EXPECT_TRUE(item("noRules")->isVisible());
    EXPECT_FALSE(item("countNote")->isVisible());

    QQuickItem* field = item("siteField");
    QQuickItem* profile = item("siteProfile");
    QQuickItem* add = item("addRule");
    EXPECT_EQ(profile->property("text"), "Choose a profile");
    // A site alone is not enough: the button stays disabled until a profile is set as well.
    field->setProperty("text", "  Mail.Google.com/inbox?x=1 ");
    EXPECT_FALSE(add->isEnabled());
    profile->setProperty("key", world.key(1));
    EXPECT_EQ(profile->property("text"), "Beta · Chrome");
    ASSERT_TRUE(add->isEnabled());
    EXPECT_TRUE(A11y::press(u"Add Rule", &scene.window));
    EXPECT_EQ(prefs->rules(), (TextMap{{"google.com", world.key(1)}}));
    // The field is cleared but the profile stays, so several sites can be added for one profile in
    // a row.
    EXPECT_EQ(field->property("text"), "");
    EXPECT_EQ(profile->property("key"), world.key(1));
    EXPECT_FALSE(item("noRules")->isVisible());
    EXPECT_EQ(text("countNote"), "1 rule · a rule beats the ranking for every link to that site.");
    // From the keyboard: typed text and Return add the rule; Tab goes on to the profile menu.
    scene.window.requestActivate();
    field->forceActiveFocus();
    // Iterating over a `std::string` sends the ten letters alone; a bare literal would add its
    // terminating zero as an extra key.
    for (const char key : std::string("github.com"))
        QTest::keyClick(&scene.window, key);
    QTest::keyClick(&scene.window, Qt::Key_Return);
    EXPECT_EQ(prefs->rules().value("github.com"), world.key(1));
    EXPECT_EQ(field->property("text"), "");
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    EXPECT_TRUE(profile->hasActiveFocus());
    // Leaves google.com as the one site rule, which the list of names below counts on.
    prefs->removeRule("github.com");
    EXPECT_EQ(text("learnedHeader"), "Learned from your choices");
    EXPECT_TRUE(item("forgetAll")->isVisible());

    // The walk names the field, the menus and every button.
    scene.window.requestActivate();
    QStringList named;
    for (const A11y::Item& each : A11y::items(&scene.window)) {
        if (A11y::actionable().contains(each.role))
            named << each.name;
    }
    // The order matters as much as the names: it is the order in which the walk meets the
    // controls, group by group. Each remove button carries its site or app, which keeps the names
    // distinct.
    EXPECT_EQ(named,
              QStringList({"Remove the rule for google.com", "Site", "Profile for the site", "Add Rule",
                           "Remove the rule for Mail", "App", "Profile for the app", "Add App Rule", "Forget one.com",
                           "Forget All", "Export…", "Import…"}));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    EXPECT_EQ(sharedNames(scene.window), QStringList());

    // An import's message becomes the group's note; a cancelled one keeps it. The file is read off
    // the main thread: until then the button waits.
    const QString file = home.path() + "/rules.json";
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not json");
    bad.close();
    // The dialog below returns this variable by reference, so clearing it later makes the same
    // dialog act as if it had been cancelled.
    std::optional<QString> answer = file;
    settings->setFacilities(
        {.rulesDialogs = {[](const QString&) { return std::nullopt; }, [&answer] { return answer; }}});
    std::vector<std::function<void()>> jobs;
    // Jobs are collected instead of run, which lets the test look at the pane while the import is
    // still pending.
    SitesModel::setBackgroundForTesting([&jobs](std::function<void()> work) { jobs.push_back(std::move(work)); });
    EXPECT_TRUE(A11y::press(u"Import…", &scene.window));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(item("anotherComputer")->property("note"), "");
    A11y::press(u"Import…", &scene.window);   // waits: not started twice
    EXPECT_EQ(jobs.size(), 1u);
    jobs[0]();
    // Gives the event loop a turn before the note is read, so that a result queued for the main
    // thread can arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(item("anotherComputer")->property("note"), "That isn't a rules file from Brevanto.");
    // The hook holds a reference to the local `jobs`, so it is removed while that vector still
    // exists.
    SitesModel::setBackgroundForTesting();
    answer.reset();
    EXPECT_TRUE(A11y::press(u"Import…", &scene.window));
    EXPECT_EQ(item("anotherComputer")->property("note"), "That isn't a rules file from Brevanto.");

    // Remove at once.
    EXPECT_TRUE(A11y::press(u"Remove the rule for google.com", &scene.window));
    EXPECT_TRUE(prefs->rules().isEmpty());
    EXPECT_TRUE(A11y::press(u"Forget All", &scene.window));
    EXPECT_TRUE(prefs->learned().isEmpty());
    // With nothing learned, the button goes and the note drops its sentence about choices losing
    // weight.
    EXPECT_FALSE(item("forgetAll")->isVisible());
    EXPECT_EQ(text("learnedNote"), "Kept on this computer.");
}

TEST_F(SitesPaneTest, TheAppRowAddsTheChosenAppAndKeepsTheProfile) {
    withIndex = false;
    // With no running apps, the app menu's extra entries can come only from learned choices, which
    // keeps the counts below independent of the machine.
    SitesModel::setRunningAppsForTesting([] { return QList<Activation::App>(); });
    load();
    // Without an index the profile menus offer only "Choose a profile"; then the four profiles.
    const auto count = [](QQuickItem* button) { return button->property("menu").value<QObject*>()->property("count"); };
    EXPECT_EQ(count(item("siteProfile")), 1);
    withIndex = true;
    // Changing `withIndex` alone tells the pane nothing; this signal makes it ask for the profiles
    // again. The count goes from 1 to 1 + 4 = 5.
    settings->indexChanged();
    EXPECT_EQ(count(item("siteProfile")), 5);
    // The app menu's entries are made as it opens.
    prefs->setLearned({pick("a.com", 0, 1, 60, "Mail"), pick("b.com", 0, 1, 60, "Zoom")});
    QQuickItem* menu = item("appMenu");
    EXPECT_EQ(count(menu), 2);
    QMetaObject::invokeMethod(menu, "press");
    // The two entries present before opening are joined by Mail and Zoom.
    EXPECT_EQ(count(menu), 4);
    QQuickItem* profile = item("appProfile");
    EXPECT_EQ(menu->property("text"), "Choose an app");
    // The name contains markup on purpose: it has to be shown and stored letter for letter, not
    // rendered as bold text.
    menu->setProperty("chosen", QVariantMap{{"app", ""}, {"name", "<b>Notes</b>"}});
    EXPECT_EQ(menu->property("text"), "<b>Notes</b>");
    EXPECT_FALSE(item("addApp")->isEnabled());
    profile->setProperty("key", world.key(2));
    EXPECT_TRUE(A11y::press(u"Add App Rule", &scene.window));
    EXPECT_EQ(prefs->appRules(), (QList<AppRule>{{"", "<b>Notes</b>", world.key(2), now}}));
    // As with sites, adding resets the app and keeps the profile for the next rule.
    EXPECT_EQ(menu->property("text"), "Choose an app");
    EXPECT_EQ(profile->property("key"), world.key(2));
    EXPECT_TRUE(shown(scene.root, "app <b>Notes</b>"));
}

TEST_F(SitesPaneTest, TheSettingsRootShowsItWithItsSettings) {
    prefs->setRule("b.com", world.profile(1));
    // The loader stays inactive while `held` is null, so the settings view is never created
    // without its settings. Setting the property below is what builds it.
    scene.load(R"(Item { id: host; property SettingsModel held
        Loader { active: host.held !== null; sourceComponent: SettingsView { settings: host.held; start: "Sites" } } })");
    scene.root->setProperty("held", QVariant::fromValue(settings.get()));
    QQuickItem* note = shown(scene.root, "countNote");
    // Stops here if the note is not on screen, since the next line uses the pointer.
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text"), "1 rule · a rule beats the ranking for every link to that site.");
}
