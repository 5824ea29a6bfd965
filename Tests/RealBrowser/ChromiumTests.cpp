#include "Brevanto/BridgeHarness.h"
#include "RealBrowser/Chromium.h"
#include "RealBrowser/HarnessProcess.h"
#include "Simulation/PopularSites.h"
#include "Support/LoopbackServer.h"
#include "Support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A public key of the test's own; only its public half exists. Chromium names an unpacked
// extension that declares it after it, so the test knows the extension's identifier.
const char* const publicKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAsSSDT/gvjXwY90mefNMag7uzNAzuhqbrEEbof2LH13eUR+WcPrTBsGJLBPB4HPrekum"
    "f05pUlSVhQRsxd/BA1qI6r79sg8Fm/zqXj6A2gJRUE8vvItemFVaiUqGeLGAy6vnTxwOVcaH7u4V92fVHsPYBqmiMZzKLJR2vEsRtYqmteC5c9s"
    "oFUXD9fvRqDWZTA+PIAKsOhFMuX4sU4IVCGlM8UWXO0kuvIU40xsWG8kwYhAMFaGStS6FC3IodvVb6MYo0CmHK3I9TC+VNvZFN74qO+QZIhBXeJ"
    "stmZ2PFo3k9D4IrU+vuh56gQNNMIVct2khuRGme1raJ48SzpK4ASwIDAQAB";

// The first 32 hexadecimal digits of the key's SHA-256, written with the letters a to p.
QString extensionID(const QByteArray& key) {
    const QByteArray hex = QCryptographicHash::hash(QByteArray::fromBase64(key), QCryptographicHash::Sha256).toHex();
    QString id;
    for (const char digit : hex.left(32))
        id += QChar(u'a' + QByteArray(1, digit).toInt(nullptr, 16));
    return id;
}

// The extension as the tree holds it, with the key added to its manifest.
QString extensionWithKey(const TestHome& home) {
    const QString source = BREVANTO_EXTENSION;
    const QString folder = home.makeFolder("extension");
    for (const QString& name : QDir(source).entryList(QDir::Files))
        EXPECT_TRUE(QFile::copy(source + u'/' + name, folder + u'/' + name)) << name.toStdString();
    QFile file(folder + "/manifest.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    manifest.insert("key", publicKey);
    home.write("extension/manifest.json", QJsonDocument(manifest).toJson());
    return folder;
}

// Links of the simulated world, all on other sites than the page's: one only another profile
// uses, one this profile uses most, one another profile uses more although this one is signed
// in too (a near thing the app offers to move later), one a third profile uses.
QByteArray linksPage() {
    return R"(<!doctype html><meta charset="utf-8"><title>Links</title>
<style>a { display: block; margin: 4px; padding: 4px; font-size: 16px; }</style>
<a id="moves" href="https://linear.app/acme/view/my-issues" target="_blank">moves</a>
<a id="stays" href="https://open.spotify.com/collection/tracks" target="_blank">stays</a>
<a id="kept" href="https://github.com/acme/api/pulls" target="_blank">kept</a>
<a id="fails" href="https://www.figma.com/files" target="_blank">fails</a>
)";
}

bool isEvent(const QJsonObject& message, const char* method) {
    return message.value("method").toString() == QLatin1String(method);
}

QJsonObject targetInfo(const QJsonObject& message) {
    return message.value("params").toObject().value("targetInfo").toObject();
}

// The browser's page or worker whose address satisfies wanted, attached; its session.
std::optional<QString> attach(Chromium& browser, const QString& type, const std::function<bool(const QString&)>& wanted,
                              QString* targetId = nullptr) {
    const auto found = browser.event(
        [&](const QJsonObject& message) {
            const QJsonObject info = targetInfo(message);
            return (isEvent(message, "Target.targetCreated") || isEvent(message, "Target.targetInfoChanged"))
                && info.value("type").toString() == type && wanted(info.value("url").toString());
        },
        60s);
    if (!found)
        return std::nullopt;
    const QString id = targetInfo(*found).value("targetId").toString();
    if (targetId)
        *targetId = id;
    const auto attached = browser.call("Target.attachToTarget", {{"targetId", id}, {"flatten", true}});
    if (!attached)
        return std::nullopt;
    return attached->value("sessionId").toString();
}

// Clicks the page's link of that id as a user would; the target id of the tab it opened.
std::optional<QString> follow(Chromium& browser, const QString& page, const QString& pageTarget, const QString& link) {
    const auto box =
        browser.evaluate(page,
                         "(() => { const r = document.getElementById('" + link
                             + "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    if (!box || !box->isArray())
        return std::nullopt;
    if (!browser.click(page, box->toArray().at(0).toDouble(), box->toArray().at(1).toDouble()))
        return std::nullopt;
    const auto opened = browser.event(
        [&](const QJsonObject& message) {
            const QJsonObject info = targetInfo(message);
            return isEvent(message, "Target.targetCreated") && info.value("type").toString() == "page"
                && info.value("openerId").toString() == pageTarget;
        },
        30s);
    if (!opened)
        return std::nullopt;
    return targetInfo(*opened).value("targetId").toString();
}

bool closed(Chromium& browser, const QString& target, std::chrono::milliseconds within) {
    return browser
        .event(
            [&](const QJsonObject& message) {
                return isEvent(message, "Target.targetDestroyed")
                    && message.value("params").toObject().value("targetId").toString() == target;
            },
            within)
        .has_value();
}

// The extension's service workers, attached; their sessions. The simulated Chrome reopens
// more than one profile, and each runs the extension's worker of its own.
std::vector<QString> attachWorkers(Chromium& browser, const QString& id) {
    std::vector<QString> sessions;
    const auto targets = browser.call("Target.getTargets");
    if (!targets)
        return sessions;
    for (const QJsonValue& each : targets->value("targetInfos").toArray()) {
        const QJsonObject info = each.toObject();
        if (info.value("type").toString() != "service_worker"
            || !info.value("url").toString().startsWith("chrome-extension://" + id + "/"))
            continue;
        const auto attached =
            browser.call("Target.attachToTarget", {{"targetId", info.value("targetId")}, {"flatten", true}});
        if (attached)
            sessions.push_back(attached->value("sessionId").toString());
    }
    return sessions;
}

// Waits until some tab's toolbar-button title, as the extension set it, is title.
bool titled(Chromium& browser, const QString& id, const QString& title, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    const std::vector<QString> workers = attachWorkers(browser, id);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const QString& worker : workers) {
            const auto titles = browser.evaluate(worker,
                                                 "(async () => Promise.all((await chrome.tabs.query({}))"
                                                 ".map((tab) => chrome.action.getTitle({ tabId: tab.id }))))()");
            if (titles && titles->toArray().contains(title))
                return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

}

// The extension in a real headless Chromium, whose data folder is the simulated Chrome's, with
// the program as its native host and the bridge harness as the application.
TEST(RealBrowser, LinksFollowedInChromiumMoveOrStay) {
    if (!QFileInfo(Chromium::program).isExecutable())
        GTEST_SKIP() << Chromium::program << " is not installed; `make test` installs Debian's chromium package.";

    TestHome home;
    Simulation::installSeedLists(BREVANTO_SEEDS);
    const QString id = extensionID(publicKey);
    const QString socket = home.path() + "/bridge.sock";
    QProcessEnvironment environment = realBrowserEnvironment(home.path(), socket);
    environment.insert("BREVANTO_EXTENSION_IDS", id);

    HarnessProcess harness(environment);
    ASSERT_TRUE(harness.saw("bridge ready on " + socket, 120s)) << harness.output().toStdString();
    // The harness wrote the host manifest into the simulated Chrome's data folder, which the
    // browser then uses as its own.
    const QString data = home.path() + "/Brevanto-simulation-" + QString::number(::geteuid()) + "/Google/Chrome";
    ASSERT_TRUE(QFile::exists(data + "/NativeMessagingHosts/com.quorvel.brevanto.json"));

    LoopbackServer server;
    server.route("/links", LoopbackServer::Response(200, linksPage()));
    // Chromium makes its own socket in the temporary folder, whose path must fit an address
    // however long the test's temporary folder is.
    const QTemporaryDir browserTemporary(QStringLiteral("/tmp/brevanto-chromium-XXXXXX"));
    QProcessEnvironment browserEnvironment = environment;
    browserEnvironment.insert("TMPDIR", browserTemporary.path());
    Chromium browser({"--user-data-dir=" + data, "--load-extension=" + extensionWithKey(home), server.url("/links")},
                     browserEnvironment, home.path() + "/chromium.log");
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(browser.call("Target.setDiscoverTargets", {{"discover", true}}));

    // The simulated Chrome reopens its two last active profiles, and the extension starts in
    // each; each hello's token, found in that profile's own extension storage, names it.
    EXPECT_TRUE(harness.saw("hello from Chrome · Personal", 60s)) << harness.output().toStdString();
    EXPECT_TRUE(harness.saw("hello from Chrome · Work (Acme)", 60s)) << harness.output().toStdString();

    QString pageTarget;
    const auto page = attach(
        browser, "page", [&](const QString& url) { return url == server.url("/links"); }, &pageTarget);
    ASSERT_TRUE(page);
    for (int i = 0; i < 300 && browser.evaluate(*page, "document.getElementById('fails') !== null") != QJsonValue(true);
         ++i)
        std::this_thread::sleep_for(100ms);

    // A link the other profile uses: the app opened it there, and its tab here closes.
    const auto moved = follow(browser, *page, pageTarget, "moves");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(closed(browser, *moved, 30s));
    EXPECT_TRUE(harness.saw("opened https://linear.app/acme/view/my-issues in Chrome · Work (Acme)", 30s))
        << harness.output().toStdString();

    // A link of this profile's: the tab stays, and its button tells why.
    const auto stayed = follow(browser, *page, pageTarget, "stays");
    ASSERT_TRUE(stayed);
    EXPECT_TRUE(titled(browser, id, "Personal is where you use spotify.com most", 30s));
    EXPECT_FALSE(closed(browser, *stayed, 1s));

    // A near thing stays, and the app offers the move; taking it closes the tab.
    const auto kept = follow(browser, *page, pageTarget, "kept");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(titled(browser, id, "Personal is signed in to github.com too", 30s));
    EXPECT_TRUE(harness.saw(
        "notice: kept github.com in Personal: Personal is signed in to github.com too; offers Work (Acme)", 30s))
        << harness.output().toStdString();
    EXPECT_FALSE(closed(browser, *kept, 1s));
    harness.command("open");
    EXPECT_TRUE(harness.saw("did: open", 30s)) << harness.output().toStdString();
    EXPECT_TRUE(closed(browser, *kept, 30s));
    EXPECT_TRUE(harness.saw("opened https://github.com/acme/api/pulls in Chrome · Work (Acme)", 30s))
        << harness.output().toStdString();

    // A move whose opening then fails: its tab closes, and the link comes back from the page.
    harness.command(BridgeHarness::failOpens);
    EXPECT_TRUE(harness.saw(QStringLiteral("did: ") + BridgeHarness::failOpens, 30s)) << harness.output().toStdString();
    const auto failed = follow(browser, *page, pageTarget, "fails");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(closed(browser, *failed, 30s));
    const auto reopened = browser.event(
        [&](const QJsonObject& message) {
            const QJsonObject info = targetInfo(message);
            return (isEvent(message, "Target.targetCreated") || isEvent(message, "Target.targetInfoChanged"))
                && info.value("type").toString() == "page" && info.value("targetId").toString() != *failed
                && info.value("url").toString() == "https://www.figma.com/files";
        },
        30s);
    EXPECT_TRUE(reopened);

    // Only the two links that left were handed to another profile.
    EXPECT_EQ(harness.linesStarting("opened ").size(), 2) << harness.output().toStdString();
}
