#include "RealBrowser/Firefox.h"
#include "RealBrowser/HarnessProcess.h"
#include "Simulation/PopularSites.h"
#include "Support/LoopbackServer.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <csignal>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString addOnID = "brevanto@quorvel.com";
const QString manifestName = "com.quorvel.brevanto.json";

// What the test's Firefox needs beyond a profile the simulated world wrote: the unsigned add-on
// from the profile's own folder, installed and enabled; the test's host names on 127.0.0.1, with
// plain http left plain (no upgrade, and no preloaded HSTS, which covers all of .app); no
// speculative connections, which would hold the one-connection server; no first-run tabs; and
// Marionette on a free port.
QByteArray userPrefs() {
    return R"(user_pref("xpinstall.signatures.required", false);
user_pref("extensions.autoDisableScopes", 0);
user_pref("extensions.enabledScopes", 15);
user_pref("network.dns.localDomains", "links.test,linear.app,stays.test");
user_pref("network.proxy.type", 0);
user_pref("dom.security.https_first", false);
user_pref("network.stricttransportsecurity.preloadlist", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("marionette.port", 0);
)";
}

QByteArray titled(const QString& title) {
    return "<!doctype html><meta charset=\"utf-8\"><title>" + title.toUtf8() + "</title>" + title.toUtf8();
}

// Links on the test's server under names of the simulated world: linear.app only the Work
// profile uses, so its links move there; stays.test nobody uses, so its link stays.
QByteArray linksPage(int port) {
    const QString page = QString(R"(<!doctype html><meta charset="utf-8"><title>Links</title>
<style>a { display: block; margin: 4px; padding: 4px; font-size: 16px; }</style>
<a id="moves" href="http://linear.app:%1/acme/view/my-issues" target="_blank">moves</a>
<a id="stays" href="http://stays.test:%1/reading" target="_blank">stays</a>
<a id="movesHere" href="http://linear.app:%1/acme/view/backlog">moves here</a>
<a id="unanswered" href="http://linear.app:%1/acme/view/roadmap" target="_blank">unanswered</a>
<a id="hostless" href="http://linear.app:%1/acme/view/cycles" target="_blank">hostless</a>
)")
                             .arg(port);
    return page.toUtf8();
}

QStringList handles(Firefox& browser) {
    QStringList list;
    if (const auto found = browser.call("WebDriver:GetWindowHandles"))
        for (const QJsonValue& each : found->toArray())
            list << each.toString();
    return list;
}

// Polls what until it holds, for at most within.
bool eventually(const std::function<bool()>& what, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!what()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Clicks the current tab's link of that id as a user would: Marionette's element click is a
// trusted one, so a link to a new tab opens it. The new tab, when the link opens one.
std::optional<QString> follow(Firefox& browser, const QString& link, bool newTab) {
    const QStringList before = handles(browser);
    const auto element = browser.value("WebDriver:FindElement", {{"using", "css selector"}, {"value", "#" + link}});
    if (!element || !element->isObject())
        return std::nullopt;
    const QString id = element->toObject().constBegin()->toString();
    if (!browser.call("WebDriver:ElementClick", {{"id", id}}))
        return std::nullopt;
    if (!newTab)
        return QString();
    QString opened;
    eventually(
        [&] {
            for (const QString& each : handles(browser))
                if (!before.contains(each))
                    opened = each;
            return !opened.isEmpty();
        },
        30s);
    if (opened.isEmpty())
        return std::nullopt;
    return opened;
}

bool closed(Firefox& browser, const QString& tab, std::chrono::milliseconds within) {
    return eventually([&] { return !handles(browser).contains(tab); }, within);
}

// Whether the tab shows the page of that title by then; the current tab is home again after.
bool shows(Firefox& browser, const QString& tab, const QString& title, const QString& home) {
    if (!browser.call("WebDriver:SwitchToWindow", {{"handle", tab}}))
        return false;
    const bool loaded = eventually([&] { return browser.value("WebDriver:GetTitle") == QJsonValue(title); }, 30s);
    browser.call("WebDriver:SwitchToWindow", {{"handle", home}});
    return loaded;
}

// Waits until some tab's toolbar-button title, as the add-on set it, is title. Read in the
// browser's own window, from the add-on's action.
bool buttonTitled(Firefox& browser, const QString& title, std::chrono::milliseconds within) {
    if (!browser.call("Marionette:SetContext", {{"value", "chrome"}}))
        return false;
    const QString script = R"(
const { ExtensionParent } = ChromeUtils.importESModule("resource://gre/modules/ExtensionParent.sys.mjs");
const extension = ExtensionParent.GlobalManager.getExtension(arguments[0]);
const action = extension.apiManager.global.browserActionFor(extension).action;
const window = Services.wm.getMostRecentWindow("navigator:browser");
return [...window.gBrowser.tabs].map((tab) => action.getProperty(tab, "title"));)";
    const bool found = eventually(
        [&] {
            const auto titles =
                browser.value("WebDriver:ExecuteScript", {{"script", script}, {"args", QJsonArray{addOnID}}});
            return titles && titles->toArray().contains(title);
        },
        within);
    browser.call("Marionette:SetContext", {{"value", "content"}});
    return found;
}

}

// The add-on in a real headless Firefox ESR on the simulated Firefox's profile, with the program
// as its native host and the bridge harness as the application; then without the application,
// and without the host.
TEST(RealBrowser, LinksFollowedInFirefoxMoveOrStay) {
    if (!QFileInfo(Firefox::program).isExecutable())
        GTEST_SKIP() << Firefox::program << " is not installed; `make test` installs Debian's firefox-esr package.";

    TestHome home;
    Simulation::installSeedLists(BREVANTO_SEEDS);
    const QString socket = home.path() + "/bridge.sock";
    const QProcessEnvironment environment = realBrowserEnvironment(home.path(), socket);

    HarnessProcess harness(environment);
    ASSERT_TRUE(harness.saw("bridge ready on " + socket, 120s)) << harness.output().toStdString();
    // The harness wrote the host manifest for the simulated Firefox, which keeps its data as on
    // a Mac; Firefox on Linux reads it from the home's .mozilla folder.
    const QString world = home.path() + "/Brevanto-simulation-" + QString::number(::geteuid());
    const QString manifest = home.path() + "/.mozilla/native-messaging-hosts/" + manifestName;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifest).path()));
    ASSERT_TRUE(QFile::copy(world + "/Mozilla/NativeMessagingHosts/" + manifestName, manifest));

    // The simulated Firefox's profile in use, given the add-on as the bundle carries it.
    const QStringList releases =
        QDir(world + "/Firefox/Profiles").entryList({"*.default-release"}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(releases.size(), 1);
    const QString profile = world + "/Firefox/Profiles/" + releases.front();
    ASSERT_TRUE(QDir().mkpath(profile + "/extensions"));
    const QString addOn = QFileInfo(BREVANTO_EXECUTABLE).absolutePath() + "/../Resources/Firefox add-on.xpi";
    ASSERT_TRUE(QFile::copy(addOn, profile + "/extensions/" + addOnID + ".xpi"));
    home.write(QDir(home.path()).relativeFilePath(profile + "/user.js"), userPrefs());

    LoopbackServer server;
    const int port = QUrl(server.url("/")).port();
    const QString links = QString("http://links.test:%1/links").arg(port);
    server.route("/links", LoopbackServer::Response(200, linksPage(port)));
    for (const QString name : {"my-issues", "reading", "backlog", "roadmap", "cycles"})
        server.route((name == "reading" ? "/" : "/acme/view/") + name, LoopbackServer::Response(200, titled(name)));

    Firefox browser(profile, {links}, environment, home.path() + "/firefox.log");
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(browser.connect(60s)) << browser.error().toStdString();

    // The hello carries the instance identifier Firefox gave the add-on, which Firefox wrote
    // into the profile's preferences, where the application finds it.
    EXPECT_TRUE(harness.saw("hello from Firefox · default-release", 60s)) << harness.output().toStdString();

    const auto current = browser.value("WebDriver:GetWindowHandle");
    ASSERT_TRUE(current) << browser.error().toStdString();
    const QString linksTab = current->toString();
    // Going back may put the page in a new browsing context; choosing the tab again finds it.
    const auto onLinks = [&] {
        return browser.call("WebDriver:SwitchToWindow", {{"handle", linksTab}})
            && browser.value("WebDriver:GetCurrentURL") == QJsonValue(links)
            && browser.value("WebDriver:GetTitle") == QJsonValue("Links");
    };
    ASSERT_TRUE(eventually(onLinks, 30s)) << browser.error().toStdString();

    // A link the Work profile uses: the app opened it there, and its tab here closes.
    const auto moved = follow(browser, "moves", true);
    ASSERT_TRUE(moved) << browser.error().toStdString();
    EXPECT_TRUE(closed(browser, *moved, 30s));
    EXPECT_TRUE(
        harness.saw(QString("opened http://linear.app:%1/acme/view/my-issues in Chrome · Work (Acme)").arg(port), 30s))
        << harness.output().toStdString();

    // A link nobody uses: its tab stays and loads, and the button tells why.
    const auto stayed = follow(browser, "stays", true);
    ASSERT_TRUE(stayed) << browser.error().toStdString();
    EXPECT_TRUE(buttonTitled(browser, "no profile has used stays.test", 30s)) << browser.error().toStdString();
    EXPECT_TRUE(shows(browser, *stayed, "reading", linksTab));
    EXPECT_FALSE(closed(browser, *stayed, 1s));

    // A link followed in the same tab that moves: the tab goes back to the page.
    ASSERT_TRUE(follow(browser, "movesHere", false)) << browser.error().toStdString();
    EXPECT_TRUE(
        harness.saw(QString("opened http://linear.app:%1/acme/view/backlog in Chrome · Work (Acme)").arg(port), 30s))
        << harness.output().toStdString();
    EXPECT_GE(server.hits("/acme/view/backlog"), 1);
    ASSERT_TRUE(eventually(onLinks, 30s)) << "the tab did not go back to the page: " << browser.error().toStdString();

    // Without the application the host answers in its place, and the link stays and loads.
    harness.stop();
    const auto unanswered = follow(browser, "unanswered", true);
    ASSERT_TRUE(unanswered) << browser.error().toStdString();
    EXPECT_TRUE(shows(browser, *unanswered, "roadmap", linksTab));
    EXPECT_FALSE(closed(browser, *unanswered, 2s));

    // Without the host (its manifest gone, the one running ended) the link stays and loads too.
    ASSERT_TRUE(QFile::remove(manifest));
    // The browser starts the program behind the launcher as its host, as the manifest names it.
    const std::vector<pid_t> hosts = browser.process().members(BREVANTO_PROGRAM);
    EXPECT_EQ(hosts.size(), 1u);
    for (const pid_t host : hosts)
        ::kill(host, SIGTERM);
    EXPECT_TRUE(eventually([&] { return browser.process().members(BREVANTO_PROGRAM).empty(); }, 10s));
    const auto hostless = follow(browser, "hostless", true);
    ASSERT_TRUE(hostless) << browser.error().toStdString();
    EXPECT_TRUE(shows(browser, *hostless, "cycles", linksTab));
    EXPECT_FALSE(closed(browser, *hostless, 2s));

    // Only the two links that moved were handed to another profile.
    EXPECT_EQ(harness.linesStarting("opened ").size(), 2) << harness.output().toStdString();
}
