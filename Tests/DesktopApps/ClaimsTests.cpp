/*
 * Checks which installed apps claim web domains, which hosts a claim covers, and what the two
 * openers report back. Recording swaps the shared workspace for a Starts that notes what it is
 * asked to open, and Simulated sets the shared simulation root; both undo this in their
 * destructors, so they must be alive while the opener runs. Answers collects what the completion
 * callback receives, which lets one comparison check both the values and the number of calls.
 */
#include "BrowserData/SimulationSwitch.h"
#include "DesktopApps/Claims.h"
#include "Platform/Workspace.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

using DesktopApps::Claim;
using DesktopApps::Installed;

namespace {

// Every hand-over the opener asks for, none of them run.
class Starts : public Workspace::System {
public:
    explicit Starts(bool succeed = true) : succeed_(succeed) {}
    Workspace::Result openUrls(const QStringList& urls, const QString& application) override {
        // Recorded before the outcome is chosen, so a start that fails still shows up in the list.
        started << (QStringList{application} + urls);
        if (!succeed_)
            return Workspace::Error{"couldn't be started"};
        return Workspace::Launched{std::make_shared<Workspace::Child>()};
    }
    QList<QStringList> started;

private:
    bool succeed_;
};

// The recording workspace in place for as long as it lives.
class Recording {
public:
    explicit Recording(bool succeed = true) : starts(std::make_shared<Starts>(succeed)) {
        Workspace::setForTesting(starts);
    }
    // Without this reset the recorder would stay in place for the tests that run afterwards.
    ~Recording() { Workspace::setForTesting(); }
    std::shared_ptr<Starts> starts;
};

class Simulated {
public:
    explicit Simulated(const TestHome& home) { Simulation::setRoot(home.path()); }
    ~Simulated() { Simulation::setRoot(std::nullopt); }
};

// What done reported, and how often it was called.
struct Answers {
    QList<bool> seen;
    DesktopApps::Done done() {
        // The callback holds a pointer to this object, so the Answers must outlive the calls made
        // through it.
        return [this](bool took) { seen << took; };
    }
};

}

TEST(Claims, AreTheAppsThatClaimDomainsInOrder) {
    const DesktopApp chat{"com.example.chat", "Chat", "/a/Chat.app"};
    const DesktopApp agent{"com.example.agent", "Agent", "/a/Agent.app"};
    const DesktopApp shop{"com.example.shop", "Shop", "/a/Shop.app"};
    // Chat has a scheme but no domain and drops out. Agent stays although it has no team and runs
    // in the background, and the result keeps the input order.
    const std::vector<Installed> installed{
        {chat, {"chat"}, {}, "TEAM1", false},
        {agent, {}, {"agent.example"}, std::nullopt, true},
        {shop, {"shop"}, {"*.shop.example", "shop.example"}, "TEAM2", false},
    };
    const std::vector<Claim> expected{{agent, {"agent.example"}}, {shop, {"*.shop.example", "shop.example"}}};
    EXPECT_EQ(DesktopApps::claims(installed), expected);
    EXPECT_TRUE(DesktopApps::claims({}).empty());
}

TEST(Claims, CoverTheirHostsAndForAWildcardEveryHostBelow) {
    // The wildcard covers example.com itself as well as the hosts below it. The plain second
    // domain covers only itself, so a.shop.example.org is refused.
    const Claim claim{{"com.example.shop", "Shop", "/a/Shop.app"}, {"*.example.com", "shop.example.org"}};
    const struct {
        const char* host;
        bool covered;
    } cases[] = {
        {"example.com", true},
        {"a.example.com", true},
        {"a.b.example.com", true},
        {"badexample.com", false},
        {"example.com.evil", false},
        {"example.com.", false},
        // Letters are compared as written: only what the domain itself spells must match.
        {"A.example.com", true},
        {"a.Example.com", false},
        {"EXAMPLE.COM", false},
        {"Shop.example.org", false},
        {"shop.example.org", true},
        {"a.shop.example.org", false},
        {"example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(claim.covers(c.host), c.covered) << c.host;
    EXPECT_FALSE((Claim{claim.app, {}}.covers("example.com")));
}

TEST(OpenClaimed, TakesNothingHereAndEverythingInTheSimulatedWorld) {
    TestHome home;
    Answers answers;
    DesktopApps::openClaimed("https://shop.example.com/item/1", answers.done());
    DesktopApps::openClaimed("not a link", answers.done());
    {
        const Simulated simulated(home);
        DesktopApps::openClaimed("https://shop.example.com/item/1", answers.done());
    }
    // Outside the simulation both calls answer false, link or not. The three entries also show
    // that each call reports exactly once, and before openClaimed returns.
    EXPECT_EQ(answers.seen, (QList<bool>{false, false, true}));
}

TEST(OpenInApp, HandsAWellFormedLinkToTheAppAndReportsWhetherItStarted) {
    TestHome home;
    const QString app = "/Applications/Notes.app";
    const struct {
        const char* link;
        bool succeed;
        QStringList started;   // empty: the workspace is not asked
        bool answer;
    } cases[] = {
        {"notes://open?id=1", true, {app, "notes://open?id=1"}, true},
        {"https://a.example/x y", true, {app, "https://a.example/x%20y"}, true},
        {"notes://open?id=1", false, {app, "notes://open?id=1"}, false},
        {"--remote-debugging-port=9222", true, {}, false},   // an option, not a link
        {"", true, {}, false},
    };
    for (const auto& c : cases) {
        // A new recorder and new Answers for each case keep earlier entries out of the
        // comparisons.
        const Recording recording(c.succeed);
        Answers answers;
        DesktopApps::open(c.link, app, answers.done());
        EXPECT_EQ(answers.seen, QList<bool>{c.answer}) << c.link;
        // One request is the app path followed by its links, with a space in the link sent as %20.
        // An empty expectation means that no request was made, not that an empty one was.
        EXPECT_EQ(recording.starts->started, c.started.isEmpty() ? QList<QStringList>{} : QList<QStringList>{c.started})
            << c.link;
    }
}

TEST(OpenInApp, OpensNothingInTheSimulatedWorld) {
    TestHome home;
    const Recording recording;
    const Simulated simulated(home);
    Answers answers;
    DesktopApps::open("notes://open", "/Applications/Notes.app", answers.done());
    DesktopApps::open("not a link", "/nowhere", answers.done());
    // Even text that is no link is reported as taken here, so under simulation a true answer says
    // nothing about the link.
    EXPECT_EQ(answers.seen, (QList<bool>{true, true}));
    EXPECT_TRUE(recording.starts->started.isEmpty());
}
