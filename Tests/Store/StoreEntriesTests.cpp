/*
 * Sends the store requests from outside the panel: own-scheme links, Spotlight identifiers, the
 * clipboard shortcut and questions about a site's profile. The world records openings without
 * completing them, so a test reads the outcome from the recorded opening, the mode, the selection
 * and the counted signals. Background work waits in the world's job list until settle() or build()
 * runs it, which lets a test look at the store before its first index exists. Alpha's lead over
 * Gamma on one site decides where a link goes when no profile is named.
 */
#include "Base/Sites.h"
#include "Links/BrevantoLink.h"
#include "Store/SpotlightItem.h"
#include "Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The world with openings recorded (they never complete) and a process table the test writes.
struct EntryWorld : OpeningWorld {
    // Keyed by process number; a number missing here is a process that is not a known app.
    std::map<qint32, Activation::App> apps;
    QList<qint32> chain;

    // The asked process is ignored, so a test must set the chain before it sends a link by
    // process.
    QList<qint32> lineage(qint32) override { return chain; }
    std::optional<Activation::App> runningApp(qint32 pid) override {
        const auto found = apps.find(pid);
        return found == apps.end() ? std::nullopt : std::optional(found->second);
    }
};

const QString link = QStringLiteral("https://www.a.example/docs");

Activation::App app(const QString& bundleID, const QString& name) {
    Activation::App made;
    made.bundleID = bundleID;
    made.name = name;
    made.location = "/Applications/" + name + ".app";
    return made;
}

class StoreEntriesTest : public StoreTest {
protected:
    // The base class has already made a store over the plain world. It is dropped and made again,
    // because the recording world has to be in place when Store::make() runs. world and entries
    // then point to one object, so settle() and build() work on the same jobs and facts that the
    // tests read through entries.
    void SetUp() override {
        StoreTest::SetUp();
        store.reset();
        world = entries;
        store = Store::make(prefs, world);
        prefs->setCleanLinks(false);
        // The store is its own context object, so these connections end with it in TearDown(),
        // before the counters of the fixture go away.
        QObject::connect(store.get(), &Store::showPanel, store.get(), [this] { ++panels; });
        QObject::connect(store.get(), &Store::beep, store.get(), [this] { ++beeps; });
        QObject::connect(store.get(), &Store::showToast, store.get(),
                         [this](const Choice& choice) { toasts.push_back(choice); });
        // Alpha uses the link's site most; Gamma a little.
        visit(0, 6);
        // Visits must be in the facts before build(), which copies them into the index.
        visit(2, 2);
    }
    // Hourly visits going back from now: with a count of 2 they are 3600 and 7200 seconds old.
    void visit(int which, int count) {
        for (int i = 0; i < count; ++i)
            world->of(which).visits.append(Visit{now - 3600 * (i + 1), link, "www.a.example", VisitKind::link});
    }
    // EXPECT_TRUE does not end the test, so an unparsable text is reported and a panel link is
    // returned in its place.
    BrevantoLink parsed(const QString& text) const {
        const auto value = BrevantoLink::parse(text);
        EXPECT_TRUE(value) << text.toStdString();
        return value.value_or(BrevantoLink{BrevantoLink::Panel{}});
    }

    std::shared_ptr<EntryWorld> entries = std::make_shared<EntryWorld>();
    int panels = 0;
    int beeps = 0;
    std::vector<Choice> toasts;
};

// No build() is called here: the request is held and goes through while settle() runs the waiting
// jobs.
TEST_F(StoreEntriesTest, AProfileNamedWithoutALinkOpensItsNewWindow) {
    store->handle(parsed("brevanto://open?profile=Beta"), Store::ByUser{});
    EXPECT_TRUE(entries->openings.empty());   // waits for the first index
    settle();

    ASSERT_EQ(entries->openings.size(), 1u);
    EXPECT_EQ(entries->openings[0].profile, world->p[1]);
    EXPECT_EQ(entries->openings[0].url, std::nullopt);
    ASSERT_TRUE(store->lastOpened);
    EXPECT_EQ(store->lastOpened->choice.status, "asked for by name");
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
}

// A page can send any own-scheme link; naming a profile must not open it silently.
TEST_F(StoreEntriesTest, ANamedProfileOpensSilentlyOnlyForTheUserOrAKnownApp) {
    // The link comes last and unescaped, which works because it has no separator of its own.
    const QString text = "brevanto://open?profile=Gamma&private=1&url=" + link;
    const Activation::App browser = app("com.google.Chrome", "Chrome");
    const Activation::App editor = app("com.example.editor", "Editor");
    Activation::App nameless = editor;
    nameless.bundleID.reset();
    // The chain is 7, 8, 9 in each case and only the table changes. With a browser at 9 the link
    // is refused although 8 is a known editor: one browser anywhere in the chain is enough. The
    // last case uses the world's own identifier, which does not count as a known app.
    const struct {
        const char* name;
        Store::LinkFrom from;
        std::map<qint32, Activation::App> apps;   // in the sender's chain 7, 8, 9
        bool opens;
    } cases[] = {
        {"a Shortcuts action", Store::ByUser{}, {}, true},
        {"a known app", Store::ByProcess{7}, {{8, editor}}, true},
        {"a browser", Store::ByProcess{7}, {{8, editor}, {9, browser}}, false},
        {"a sender nobody names", Store::ByProcess{std::nullopt}, {{8, editor}}, false},
        {"a chain without apps", Store::ByProcess{7}, {}, false},
        {"an app without identifier", Store::ByProcess{7}, {{8, nameless}}, false},
        {"only this program", Store::ByProcess{7}, {{7, app("com.quorvel.brevanto", "Brevanto")}}, false},
    };
    build();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entries->openings.clear();
        entries->apps = c.apps;
        entries->chain = {7, 8, 9};
        // Back to home, so that a picker left by the case before cannot pass for this one's.
        store->setMode(Modes::Home{});
        store->handle(parsed(text), c.from);
        if (c.opens) {
            ASSERT_EQ(entries->openings.size(), 1u);
            EXPECT_EQ(entries->openings[0].profile, world->p[2]);
            EXPECT_EQ(entries->openings[0].url, link);
            EXPECT_TRUE(entries->openings[0].privately);
            continue;
        }
        // A refusal still keeps the name as a suggestion: Alpha has six visits and Gamma two, so
        // Gamma stands first because the link names it.
        EXPECT_TRUE(entries->openings.empty());
        EXPECT_EQ(store->mode(), Mode(Modes::Pick{link}));
        ASSERT_FALSE(store->choices().isEmpty());
        EXPECT_EQ(store->choices()[0].profile, world->p[2]);
        EXPECT_EQ(store->selection(), 0);
    }
}

TEST_F(StoreEntriesTest, AnUntrustedNameWithoutALinkOnlySelectsTheProfile) {
    build();
    store->handle(parsed("brevanto://open?profile=Gamma"), Store::ByProcess{std::nullopt});
    EXPECT_TRUE(entries->openings.empty());
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    // The cast turns a selection of -1 into a huge number, which fails here before it is used as
    // an index.
    ASSERT_LT(size_t(store->selection()), store->profiles().size());
    EXPECT_EQ(store->profiles()[size_t(store->selection())], world->p[2]);
    EXPECT_EQ(panels, 1);
}

TEST_F(StoreEntriesTest, OtherOpenLinksAskRouteOrShowHome) {
    build();
    // Both flags false means home. An unknown name or a private request without a name asks even
    // for the user; the plain link goes to Alpha, which has the most visits.
    const struct {
        const char* text;
        bool routed;
        bool picker;
    } cases[] = {
        {"brevanto://open?profile=Nobody&url=https://www.a.example/docs", false, true},
        {"brevanto://open?private=1&url=https://www.a.example/docs", false, true},
        {"brevanto://open?url=https://www.a.example/docs", true, false},
        {"brevanto://open?profile=Nobody", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        entries->openings.clear();
        store->setMode(Modes::Home{});
        panels = 0;
        store->handle(parsed(c.text), Store::ByUser{});
        settle();
        if (c.routed) {
            ASSERT_EQ(entries->openings.size(), 1u);
            EXPECT_EQ(entries->openings[0].profile, world->p[0]);
            EXPECT_FALSE(entries->openings[0].privately);
            continue;
        }
        EXPECT_TRUE(entries->openings.empty());
        EXPECT_EQ(store->mode(), c.picker ? Mode(Modes::Pick{link}) : Mode(Modes::Home{}));
        EXPECT_EQ(panels, 1);
    }
}

// A search opens nothing by itself, so it is accepted even from a sender that cannot be named.
TEST_F(StoreEntriesTest, ASearchLinkShowsItsResults) {
    build();
    store->handle(parsed("brevanto://search?q=a.example"), Store::ByProcess{std::nullopt});
    EXPECT_EQ(store->query(), "a.example");
    EXPECT_EQ(store->mode(), Mode(Modes::Search{}));
    EXPECT_EQ(store->headlineSite(), "a.example");
    EXPECT_EQ(panels, 1);
}

TEST_F(StoreEntriesTest, SpotlightItemsOpenAndOnlySitesAreLearned) {
    const QString alpha = world->p[0]->key();
    build();

    store->openFromSpotlight("site\t" + alpha + "\t" + link);
    ASSERT_EQ(entries->openings.size(), 1u);
    EXPECT_EQ(entries->openings[0].url, link);
    EXPECT_EQ(store->lastOpened->choice.status, "from Spotlight");
    ASSERT_EQ(prefs->learned().size(), 1);
    EXPECT_EQ(prefs->learned()[0].site, "a.example");
    EXPECT_EQ(prefs->learned()[0].source, std::nullopt);
    EXPECT_EQ(prefs->learned()[0].weight, 1.0);

    // A profile item carries no link and so no site, and the learned list stays at the one pick
    // from before.
    store->openFromSpotlight("profile\t" + alpha);
    ASSERT_EQ(entries->openings.size(), 2u);
    EXPECT_EQ(entries->openings[1].url, std::nullopt);
    EXPECT_EQ(prefs->learned().size(), 1);

    panels = 0;
    // The first identifier is well formed but names a profile that does not exist; the second has
    // a third part, which a profile item may not have. Together they signal the panel once.
    store->openFromSpotlight("profile\tcom.google.Chrome|Gone");
    store->openFromSpotlight("profile\t" + alpha + "\textra");
    EXPECT_EQ(entries->openings.size(), 2u);
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    EXPECT_EQ(panels, 1);
}

TEST(SpotlightItem, ParsesOnlyTheTwoShapes) {
    using Target = Spotlight::Item::Target;
    // Only tabs separate the parts, so the bar inside a key stays in the key. A site needs three
    // parts, a profile exactly two.
    const struct {
        const char* identifier;
        std::optional<Target> target;
    } cases[] = {
        {"profile\tcom.google.Chrome|Default", Target{"com.google.Chrome|Default", std::nullopt}},
        {"site\tk|1\thttps://a.example/", Target{"k|1", "https://a.example/"}},
        {"profile\tk|1\thttps://a.example/", std::nullopt},
        {"site\tk|1", std::nullopt},
        {"window\tk|1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Spotlight::Item::parse(QString::fromUtf8(c.identifier)), c.target) << c.identifier;
}

TEST_F(StoreEntriesTest, TheClipboardKeyRoutesACopiedLinkOrBeeps) {
    build();
    // Without a scheme the text is no link, even though a site question would accept such a name.
    store->testClipboard = std::optional<QString>("a.example/docs");
    store->openClipboard();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(entries->openings.empty());

    store->testClipboard = std::optional<QString>(" " + link + "\n");
    store->openClipboard();
    ASSERT_EQ(entries->openings.size(), 1u);
    EXPECT_EQ(entries->openings[0].url, link);
    EXPECT_TRUE(store->routeCopied);
    // The beeps are not reset in between: still 1 means that the second call was silent.
    EXPECT_EQ(beeps, 1);
}

TEST_F(StoreEntriesTest, TheProfileForASite) {
    std::vector<ProfilePtr> answers;
    // Answers are collected rather than overwritten, so a size of 1 also shows that the callback
    // ran just once.
    const auto ask = [&](const QString& text) {
        answers.clear();
        store->profile(text, [&](const ProfilePtr& profile) { answers.push_back(profile); });
    };

    ask("www.a.example");
    EXPECT_TRUE(answers.empty());   // waits for the first index
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], world->p[0]);

    // Firefox's Default never visited the site, so answer 3 can come only from this rule, which
    // also covers docs.a.example. The file and ftp addresses name the same host and still get no
    // profile, because their scheme is not a web one.
    prefs->setRule("a.example", *world->p[3]);
    const struct {
        const char* text;
        int profile;   // -1: none
    } cases[] = {
        {"a.example", 3},  {"  www.a.example \n", 3}, {"https://docs.a.example/x", 3},     {"", -1},
        {"  \n", -1},      {"ftp://a.example", -1},   {"file://a.example/etc/passwd", -1}, {"https://", -1},
        {"b.example", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ask(c.text);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.profile < 0 ? nullptr : world->p[size_t(c.profile)]);
    }
}

}
