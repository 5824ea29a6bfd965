/*
 * Checks the preferences as a whole: defaults, reading of stored values, writing, change signals,
 * the administrator's forced keys, size bounds and failures to read or save. Most tests put values
 * into a UserDefaults suite, make a Prefs over it and compare its members, or change the Prefs and
 * look at the suite. A second Prefs over the same suite often stands for the next start of the
 * application. The order within a change matters throughout: observers are told first, and the key
 * is written afterwards.
 */
#include "Store/PrefsFixture.h"

#include "Platform/Log.h"
#include "Store/PrefsKeys.h"
#include "Support/Descriptors.h"

#include <QDir>
#include <QJsonDocument>

#include <functional>
#include <vector>

#include <sys/wait.h>

namespace {

// Reads the bytes as UTF-8 and makes every element a QString, so the list compares equal to a
// stored list of texts.
QVariantList texts(std::initializer_list<const char*> list) {
    QVariantList result;
    for (const char* text : list)
        result.append(QString::fromUtf8(text));
    return result;
}

// Data holding JSON is compared as JSON; everything else as it is.
bool sameStored(const std::optional<QVariant>& stored, const QVariant& want) {
    // Nothing stored matches only an invalid QVariant, so a missing key is never taken for an
    // empty text or list.
    if (!stored)
        return !want.isValid();
    // Comparing parsed documents keeps the order of the object's keys and the spacing out of the
    // result.
    if (want.typeId() == QMetaType::QByteArray && stored->typeId() == QMetaType::QByteArray)
        return QJsonDocument::fromJson(stored->toByteArray()) == QJsonDocument::fromJson(want.toByteArray());
    return *stored == want;
}

}

// Collections are compared through isEmpty and optional values through has_value, so the wanted
// value is often a plain Boolean. Numbers are widened to qint64 to keep both sides of one type.
// The modifiers 6144 are 0x1000 + 0x800, control and option, which agrees with the ⌃⌥ in the
// labels.
TEST_F(PrefsTest, AnEmptySuiteGivesTheDefaultsAndWritesNothing) {
    const Prefs p(defaults());
    const struct {
        const char* member;
        QVariant got;
        QVariant want;
    } cases[] = {
        {"rules", p.rules().isEmpty(), true},
        {"ruleDates", p.ruleDates().isEmpty(), true},
        {"appRules", p.appRules().isEmpty(), true},
        {"hideFromSharing", p.hideFromSharing(), true},
        {"routingOff", p.routingOff(), false},
        {"holdToAsk", p.holdToAsk(), true},
        {"hiddenProfiles", p.hiddenProfiles().isEmpty(), true},
        {"desktopApps", p.desktopApps().isEmpty(), true},
        {"desktopAppsOff", p.desktopAppsOff().isEmpty(), true},
        {"desktopAppsTold", p.desktopAppsTold().isEmpty(), true},
        {"appLookups", p.appLookups(), true},
        {"appLinks", p.appLinks().isEmpty(), true},
        {"firstRunDone", p.firstRunDone(), false},
        {"setupPage", p.setupPage().has_value(), false},
        {"hotKeyCode", qint64(p.hotKeyCode()), qint64(49)},
        {"hotKeyMods", qint64(p.hotKeyMods()), qint64(6144)},
        {"hotKeyLabel", p.hotKeyLabel(), QStringLiteral("⌃⌥Space")},
        {"undoKeyCode", qint64(p.undoKeyCode()), qint64(6)},
        {"undoKeyMods", qint64(p.undoKeyMods()), qint64(6144)},
        {"undoKeyLabel", p.undoKeyLabel(), QStringLiteral("⌃⌥Z")},
        {"clipKeyCode", qint64(p.clipKeyCode()), qint64(9)},
        {"clipKeyMods", qint64(p.clipKeyMods()), qint64(6144)},
        {"clipKeyLabel", p.clipKeyLabel(), QStringLiteral("⌃⌥V")},
        {"profileOrder", rawValue(p.profileOrder()), "smart"},
        {"colorMode", rawValue(p.colourMode()), "auto"},
        {"look.colours", rawValue(p.look().colours), "full"},
        {"look.contrast", p.look().contrast, false},
        {"look.solid", p.look().solid, false},
        {"reuseTabs", p.reuseTabs(), false},
        {"cleanLinks", p.cleanLinks(), true},
        {"expandShortLinks", p.expandShortLinks(), false},
        {"browserLinks", p.browserLinks(), true},
        {"showToast", p.showToast(), true},
        {"browserLinkNotices", p.browserLinkNotices(), true},
        {"browserLinksFollowPath", p.browserLinksFollowPath(), true},
        {"pageSearch", p.pageSearch(), false},
        {"spotlight", p.spotlight(), true},
        {"learned", p.learned().isEmpty(), true},
        {"takenBack", p.takenBack().isEmpty(), true},
        {"browserVersions", p.browserVersions().isEmpty(), true},
        {"managedRules", p.managedRules().isEmpty(), true},
        {"appPageRead", p.appPageRead("a.example").has_value(), false},
        {"siteApps", p.siteApps("a.example").has_value(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.member;
    // Making the preferences also sets the application-wide colour mode, with automatic resolved
    // to full here.
    EXPECT_EQ(Colours::mode(), ColourMode::full);
    // Reading defaults must not create the file; otherwise today's defaults would be fixed as the
    // user's own choices.
    EXPECT_FALSE(QFile::exists(p.d().path()));
}

// Each row stores one raw value before the Prefs is made, then reads one member through a getter
// that returns a QVariant. This lets a single table cover members of different types.
TEST_F(PrefsTest, AStoredValueThatCannotBeReadGivesTheDefault) {
    using Get = std::function<QVariant(const Prefs&)>;
    const Get hotKeyCode = [](const Prefs& p) { return qint64(p.hotKeyCode()); };
    const Get hideFromSharing = [](const Prefs& p) { return p.hideFromSharing(); };
    const Get routingOff = [](const Prefs& p) { return p.routingOff(); };
    const Get rules = [](const Prefs& p) { return qint64(p.rules().size()); };
    const Get ruleDates = [](const Prefs& p) { return qint64(p.ruleDates().size()); };
    // Sorted before joining because the set promises no order; the repeated "b" in the stored list
    // appears once.
    const Get hidden = [](const Prefs& p) {
        QStringList keys(p.hiddenProfiles().begin(), p.hiddenProfiles().end());
        keys.sort();
        return keys.join(',');
    };
    const Get profileOrder = [](const Prefs& p) { return rawValue(p.profileOrder()); };
    const Get colourMode = [](const Prefs& p) { return rawValue(p.colourMode()); };
    const Get label = [](const Prefs& p) { return p.hotKeyLabel(); };
    // The "(none)" stands for an absent page, so the table can tell it from an empty text.
    const Get setupPage = [](const Prefs& p) { return p.setupPage().value_or("(none)"); };
    const Get appRules = [](const Prefs& p) { return qint64(p.appRules().size()); };
    const Get learned = [](const Prefs& p) { return qint64(p.learned().size()); };
    const Get takenBack = [](const Prefs& p) { return qint64(p.takenBack().size()); };
    const Get appLinks = [](const Prefs& p) { return qint64(p.appLinks().size()); };

    const QByteArray twoRules = R"([{"app":"a","name":"A","profile":"k","time":1},
                                    {"app":"b","name":"B","profile":"k","time":2}])";
    // A key code must be a whole number from 0 to 4294967295, the range of quint32. So 7.0 is
    // taken as 7, but 12.5, 4294967296, the text "7" and a Boolean give the default 49.
    // Collections are read whole or not at all: one number among the rules or one entry without a
    // time leaves the collection empty instead of shorter. JSON lists must be stored as data; the
    // same characters stored as text are not read.
    const struct {
        const char* key;
        QVariant stored;
        Get get;
        QVariant want;
    } cases[] = {
        {"hotKeyCode", qint64(-1), hotKeyCode, qint64(49)},
        {"hotKeyCode", 12.5, hotKeyCode, qint64(49)},
        {"hotKeyCode", qint64(4294967296), hotKeyCode, qint64(49)},
        {"hotKeyCode", "7", hotKeyCode, qint64(49)},
        {"hotKeyCode", true, hotKeyCode, qint64(49)},
        {"hotKeyCode", 7.0, hotKeyCode, qint64(7)},
        {"hotKeyCode", qint64(4294967295), hotKeyCode, qint64(4294967295)},
        // A switch that is on by default goes off only for a Boolean false.
        {"hideFromSharing", "no", hideFromSharing, true},
        {"hideFromSharing", qint64(0), hideFromSharing, true},
        {"hideFromSharing", false, hideFromSharing, false},
        // One that is off by default is read as the defaults read a switch.
        {"routingOff", qint64(1), routingOff, true},
        {"routingOff", "YES", routingOff, true},
        {"routingOff", "no", routingOff, false},
        {"routingOff", QVariantList{true}, routingOff, false},
        {"rules", QVariantMap{{"a.com", "k"}, {"b.com", qint64(5)}}, rules, qint64(0)},
        {"rules", QVariantMap{{"a.com", "k"}, {"b.com", "k"}}, rules, qint64(2)},
        {"rules", texts({"a.com"}), rules, qint64(0)},
        {"ruleDates", QVariantMap{{"a.com", qint64(5)}, {"b.com", 1.5}}, ruleDates, qint64(2)},
        {"ruleDates", QVariantMap{{"a.com", qint64(5)}, {"b.com", "1.5"}}, ruleDates, qint64(0)},
        {"hiddenProfiles", texts({"b", "a", "b"}), hidden, "a,b"},
        {"hiddenProfiles", QVariantList{"a", qint64(1)}, hidden, ""},
        {"profileOrder", "Smart", profileOrder, "smart"},
        {"profileOrder", "mostUsed", profileOrder, "mostUsed"},
        {"colorMode", "dark", colourMode, "auto"},
        {"colorMode", "colorBlind", colourMode, "colorBlind"},
        {"hotKeyLabel", qint64(5), label, QStringLiteral("⌃⌥Space")},
        {"setupPage", qint64(3), setupPage, "(none)"},
        {"setupPage", "browsers", setupPage, "browsers"},
        {"appRules", twoRules, appRules, qint64(2)},
        {"appRules", QString::fromUtf8(twoRules), appRules, qint64(0)},
        {"appRules",
         QByteArray(R"([{"app":"a","name":"A","profile":"k","time":1},{"app":"b","name":"B","profile":"k"}])"),
         appRules, qint64(0)},
        {"learned",
         QByteArray(R"([{"site":"a.com","profile":"k","weight":1,"time":1},{"site":"a.com","profile":"k"}])"), learned,
         qint64(0)},
        {"takenBack", QByteArray(R"([{"profile":"k","url":"u","time":1},{"profile":"k","url":"u","time":"1"}])"),
         takenBack, qint64(0)},
        {"appLinks", QByteArray(R"([{"app":"a"}])"), appLinks, qint64(0)},
    };
    int suite = 0;
    for (const auto& c : cases) {
        // A suite of its own for each case: many rows use the same key, and a value left by an
        // earlier row would hide a failure.
        const auto d = defaults(QStringLiteral("case%1").arg(++suite));
        // Stored before the Prefs is made, because the values are read when it is constructed.
        ASSERT_TRUE(d->set(c.key, c.stored)) << c.key;
        const Prefs p(d);
        EXPECT_EQ(c.get(p), c.want) << c.key << " holding " << c.stored.toString().toStdString();
        // Reading leaves what is stored alone.
        EXPECT_EQ(d->value(c.key), c.stored) << c.key;
    }
}

// Only the exact lower-case text "clipboard" is dropped from the source; "Clipboard" could be the
// name of an app and stays.
TEST_F(PrefsTest, PicksFromTheClipboardLoseTheirSourceInMemoryUntilTheNextChange) {
    const auto d = defaults();
    const QByteArray stored = Learned::encodeList({{"a.com", "clipboard", "k", 1, 10, std::nullopt},
                                                   {"a.com", "Mail", "k", 1, 20, "x/y"},
                                                   {"b.com", "Clipboard", "k", -1, 30, ""}});
    ASSERT_TRUE(d->set("learned", stored));
    Prefs p(d);
    const QList<Learned> want = {{"a.com", std::nullopt, "k", 1, 10, std::nullopt},
                                 {"a.com", "Mail", "k", 1, 20, "x/y"},
                                 {"b.com", "Clipboard", "k", -1, 30, ""}};
    EXPECT_EQ(p.learned(), want);
    // Loading corrects the list in memory only and leaves the stored bytes as they were.
    EXPECT_EQ(d->value("learned"), QVariant(stored));

    // Setting the list to its own value is enough to write the corrected form, since setters do
    // not skip equal values.
    p.setLearned(p.learned());
    EXPECT_EQ(Learned::decodeList(d->value("learned")->toByteArray()), want);
    // The quotes keep this to the whole lower-case text, so the source "Clipboard" that stays does
    // not match.
    EXPECT_FALSE(d->value("learned")->toByteArray().contains("\"clipboard\""));
}

// One Prefs runs through all rows, so each setter is also tried after the others have written.
// Many rows set the value the member already has, such as hotKeyCode 49 on an empty suite, and the
// key must still appear.
TEST_F(PrefsTest, EverySetWritesItsKeyAlsoForAnEqualValueAndNotifies) {
    using Set = std::function<void(Prefs&)>;
    const AppRule rule{"com.example.mail", "Mail", "com.google.Chrome|Default", 5};
    const Learned pick{"a.com", std::nullopt, "com.google.Chrome|Default", 1, 6, std::nullopt};
    const TakenBack back{"com.google.Chrome|Default", "https://a.com/", 7};
    const struct {
        // The name in the suite, which can differ from the setter's: setDesktopApps writes
        // desktopAppIDs.
        const char* key;
        Set set;
        // Sets are stored as sorted lists so that the file does not depend on hash order. Capitals
        // sort first, which puts "B|1" before "a|1". The largest modifiers, 4294967295, must be
        // stored as a positive 64-bit number, not as -1.
        QVariant stored;
        // Whether willChange is sent. It is not for setupPage, takenBack, browserVersions and
        // desktopAppsTold, which are written without telling observers.
        bool published;
    } cases[] = {
        {"rules",
         [](Prefs& p) {
             p.setRules({{"a.com", "k"}});
         },
         QVariantMap{{"a.com", "k"}}, true},
        {"ruleDates",
         [](Prefs& p) {
             p.setRuleDates({{"a.com", 1.5}});
         },
         QVariantMap{{"a.com", 1.5}}, true},
        {"appRules", [&](Prefs& p) { p.setAppRules({rule}); },
         QByteArray(R"([{"app":"com.example.mail","name":"Mail","profile":"com.google.Chrome|Default","time":5}])"),
         true},
        {"hideFromSharing", [](Prefs& p) { p.setHideFromSharing(true); }, true, true},
        {"routingOff", [](Prefs& p) { p.setRoutingOff(false); }, false, true},
        {"holdToAsk", [](Prefs& p) { p.setHoldToAsk(false); }, false, true},
        {"hiddenProfiles",
         [](Prefs& p) {
             p.setHiddenProfiles({"b|2", "B|1", "a|1"});
         },
         texts({"B|1", "a|1", "b|2"}), true},
        {"desktopAppIDs",
         [](Prefs& p) {
             p.setDesktopApps({"z", "y"});
         },
         texts({"y", "z"}), true},
        {"desktopAppsOff", [](Prefs& p) { p.setDesktopAppsOff({}); }, QVariantList(), true},
        {"appLookups", [](Prefs& p) { p.setAppLookups(true); }, true, true},
        {"appLinks", [](Prefs& p) { p.setAppLinks({}); }, QByteArray("[]"), true},
        {"firstRunDone", [](Prefs& p) { p.setFirstRunDone(true); }, true, true},
        {"setupPage", [](Prefs& p) { p.setSetupPage("browsers"); }, "browsers", false},
        {"hotKeyCode", [](Prefs& p) { p.setHotKeyCode(49); }, qint64(49), true},
        {"hotKeyMods", [](Prefs& p) { p.setHotKeyMods(4294967295u); }, qint64(4294967295), true},
        {"hotKeyLabel", [](Prefs& p) { p.setHotKeyLabel("⌃⌥Space"); }, QStringLiteral("⌃⌥Space"), true},
        {"undoKeyCode", [](Prefs& p) { p.setUndoKeyCode(7); }, qint64(7), true},
        {"undoKeyMods", [](Prefs& p) { p.setUndoKeyMods(0); }, qint64(0), true},
        {"undoKeyLabel", [](Prefs& p) { p.setUndoKeyLabel(""); }, QString(""), true},
        {"clipKeyCode", [](Prefs& p) { p.setClipKeyCode(9); }, qint64(9), true},
        {"clipKeyMods", [](Prefs& p) { p.setClipKeyMods(6144); }, qint64(6144), true},
        {"clipKeyLabel", [](Prefs& p) { p.setClipKeyLabel("⌘V"); }, QStringLiteral("⌘V"), true},
        {"profileOrder", [](Prefs& p) { p.setProfileOrder(ProfileOrder::openFirst); }, "openFirst", true},
        {"colorMode", [](Prefs& p) { p.setColourMode(ColourMode::automatic); }, "auto", true},
        {"reuseTabs", [](Prefs& p) { p.setReuseTabs(true); }, true, true},
        {"cleanLinks", [](Prefs& p) { p.setCleanLinks(false); }, false, true},
        {"expandShortLinks", [](Prefs& p) { p.setExpandShortLinks(false); }, false, true},
        {"browserLinks", [](Prefs& p) { p.setBrowserLinks(true); }, true, true},
        {"showToast", [](Prefs& p) { p.setShowToast(false); }, false, true},
        {"browserLinkNotices", [](Prefs& p) { p.setBrowserLinkNotices(true); }, true, true},
        {"browserLinksFollowPath", [](Prefs& p) { p.setBrowserLinksFollowPath(false); }, false, true},
        {"pageSearch", [](Prefs& p) { p.setPageSearch(false); }, false, true},
        {"spotlight", [](Prefs& p) { p.setSpotlight(true); }, true, true},
        {"learned", [&](Prefs& p) { p.setLearned({pick}); },
         QByteArray(R"([{"site":"a.com","profile":"com.google.Chrome|Default","weight":1,"time":6}])"), true},
        {"takenBack", [&](Prefs& p) { p.setTakenBack({back}); },
         QByteArray(R"([{"profile":"com.google.Chrome|Default","url":"https://a.com/","time":7}])"), false},
        {"browserVersions",
         [](Prefs& p) {
             p.setBrowserVersions({{"com.google.Chrome", "120.0"}});
         },
         QVariantMap{{"com.google.Chrome", "120.0"}}, false},
        {"desktopAppsTold",
         [](Prefs& p) {
             p.setDesktopAppsTold({"b", "a"});
         },
         texts({"a", "b"}), false},
    };
    const auto d = defaults();
    Prefs p(d);
    int announced = 0;
    // Counted as a total, and each row compares it with the count before its own call, so a setter
    // that announces more than once still passes.
    QObject::connect(&p, &Prefs::willChange, [&] { ++announced; });
    for (const auto& c : cases) {
        const int before = announced;
        c.set(p);
        EXPECT_TRUE(sameStored(d->value(c.key), c.stored)) << c.key;
        EXPECT_EQ(announced > before, c.published) << c.key;
    }

    // The next reader sees what was set.
    const Prefs again(defaults());
    EXPECT_EQ(again.appRules(), QList<AppRule>{rule});
    EXPECT_EQ(again.learned(), QList<Learned>{pick});
    EXPECT_EQ(again.takenBack(), QList<TakenBack>{back});
    EXPECT_EQ(again.hotKeyMods(), 4294967295u);
    EXPECT_EQ(again.profileOrder(), ProfileOrder::openFirst);

    // Clearing the page removes its key; an empty text is not stored in its place.
    p.setSetupPage(std::nullopt);
    EXPECT_FALSE(d->value("setupPage"));
}

// Observers get willChange first, then the changed signal with the member already holding the new
// value, and only then is the key written. Code that handles the signal must therefore read the
// member and not the suite.
TEST_F(PrefsTest, ObserversSeeTheNewValueBeforeTheKeyIsWritten) {
    const auto d = defaults();
    Prefs p(d);
    QStringList seen;
    QObject::connect(&p, &Prefs::willChange, [&] { seen << "will change"; });
    // The "stored" part reports only whether the key exists. In the second round it says yes
    // because of the first write; the equal value is announced again all the same.
    QObject::connect(&p, &Prefs::hiddenProfilesChanged, [&](const TextSet& value) {
        seen << QStringLiteral("changed %1, member %2, stored %3")
                    .arg(value.size())
                    .arg(p.hiddenProfiles().size())
                    .arg(d->value("hiddenProfiles") ? "yes" : "no");
    });
    p.setHiddenProfiles({"a|1"});
    p.setHiddenProfiles({"a|1"});
    EXPECT_EQ(seen,
              QStringList(
                  {"will change", "changed 1, member 1, stored no", "will change", "changed 1, member 1, stored yes"}));
}

// A shortcut is three members and three keys. One willChange covers them all, and none of the keys
// may be in the suite while the signals go out.
TEST_F(PrefsTest, AShortcutIsPublishedWholeAndWrittenOnce) {
    const auto d = defaults();
    Prefs p(d);
    QStringList seen;
    QObject::connect(&p, &Prefs::willChange, [&] { seen << "will change"; });
    // The code is announced before the label changes, so an observer of the code still sees the
    // old label, ⌃⌥Z.
    QObject::connect(&p, &Prefs::undoKeyCodeChanged, [&](quint32 code) {
        seen << QStringLiteral("code %1, label %2").arg(code).arg(p.undoKeyLabel());
    });
    // The label's signal comes when code, modifiers and label all hold the new values, so it is
    // the one at which the whole shortcut can be read.
    QObject::connect(&p, &Prefs::undoKeyLabelChanged, [&](const QString& label) {
        seen << QStringLiteral("label %1, mods %2, stored %3")
                    .arg(label)
                    .arg(p.undoKeyMods())
                    .arg(d->value("undoKeyCode") ? "yes" : "no");
    });
    // The modifiers 768 are 0x100 + 0x200, command and shift, as the label ⇧⌘ has them.
    EXPECT_TRUE(p.setShortcut(HotKeys::Kind::undo, {40, 768, "⇧⌘K"}));
    EXPECT_EQ(seen, QStringList({"will change", "code 40, label ⌃⌥Z", "label ⇧⌘K, mods 768, stored no"}));
    EXPECT_EQ(p.shortcut(HotKeys::Kind::undo), HotKeys::Shortcut({40, 768, "⇧⌘K"}));
    // The three keys are all the suite holds; the other shortcuts keep their defaults without
    // being written.
    EXPECT_EQ(
        d->all(),
        (QVariantMap{{"undoKeyCode", qint64(40)}, {"undoKeyMods", qint64(768)}, {"undoKeyLabel", QString("⇧⌘K")}}));
    EXPECT_EQ(Prefs(defaults()).shortcut(HotKeys::Kind::undo), HotKeys::Shortcut({40, 768, "⇧⌘K"}));
    EXPECT_EQ(p.shortcut(HotKeys::Kind::clip), HotKeys::Shortcut({9, 6144, "⌃⌥V"}));

    // One forced part holds the whole shortcut.
    writeManaged({{"clipKeyLabel", "⌃⌥V"}});
    // The managed file appeared after p was made, so forced keys are looked up when a change is
    // tried. The forced label equals the default, yet it blocks the code and the modifiers too;
    // otherwise the label would name other keys than the ones in use.
    EXPECT_FALSE(p.setShortcut(HotKeys::Kind::clip, {40, 6144, "⌃⌥K"}));
    EXPECT_EQ(p.shortcut(HotKeys::Kind::clip), HotKeys::Shortcut({9, 6144, "⌃⌥V"}));
    EXPECT_FALSE(d->value("clipKeyCode"));
}

// The fixture records the refreshes instead of running them. Two calls with true give two
// refreshes, though the second changes nothing and clean links are on by default; calls with false
// give none.
TEST_F(PrefsTest, TurningListsOnRefreshesThemEachTime) {
    Prefs p(defaults());
    p.setCleanLinks(true);
    p.setCleanLinks(true);
    p.setCleanLinks(false);
    p.setExpandShortLinks(false);
    p.setExpandShortLinks(true);
    EXPECT_EQ(
        refreshes,
        (std::vector{Prefs::ListRefresh::cleanRules, Prefs::ListRefresh::cleanRules, Prefs::ListRefresh::shortLinks}));
}

// The look combines the chosen colour mode with the display settings: automatic takes its colours
// from the first setting, while contrast and solid follow the second and third whatever the mode
// is.
TEST_F(PrefsTest, TheLookFollowsTheColourModeAndTheSystemSettings) {
    // Set before the preferences are made, so the very first look must already take it into
    // account.
    DisplayOptions::setForTesting(DisplayOptions::Settings{true, false, false, false, std::nullopt});
    Prefs p(defaults());
    EXPECT_EQ(p.look(), (Prefs::Look{ColourMode::fewer, false, false}));
    EXPECT_EQ(Colours::mode(), ColourMode::fewer);

    QList<Prefs::Look> looks;
    // Connected after the first look was computed, so the list holds only later changes.
    QObject::connect(&p, &Prefs::lookChanged, [&](const Prefs::Look& look) { looks << look; });
    p.setColourMode(ColourMode::colourBlind);
    EXPECT_EQ(Colours::mode(), ColourMode::colourBlind);
    // Setting the same mode again writes it but the look stays and is not announced.
    p.setColourMode(ColourMode::colourBlind);
    // A change of the display settings reaches p without any call on it. The mode is colourBlind
    // now, so dropping the first setting leaves the colours alone and only the contrast changes.
    DisplayOptions::setForTesting(DisplayOptions::Settings{false, true, false, false, std::nullopt});
    // The same settings again give the same look, so nothing is announced; the list below has four
    // looks for seven steps.
    DisplayOptions::setForTesting(DisplayOptions::Settings{false, true, false, false, std::nullopt});
    DisplayOptions::setForTesting(DisplayOptions::Settings{false, true, true, false, std::nullopt});
    // Back to automatic with the first setting off, which gives full colours and not the fewer of
    // the start.
    p.setColourMode(ColourMode::automatic);
    EXPECT_EQ(looks,
              (QList<Prefs::Look>{{ColourMode::colourBlind, false, false},
                                  {ColourMode::colourBlind, true, false},
                                  {ColourMode::colourBlind, true, true},
                                  {ColourMode::full, true, true}}));
    EXPECT_EQ(Colours::mode(), ColourMode::full);
}

// An entry is a map under "siteApps." and the site, with the time in "at" and the encoded list in
// "apps". Both parts must be readable, or the site counts as having no entry.
TEST_F(PrefsTest, SiteAppsAndPageReadingsReadOnlyWhatWasStoredWhole) {
    const auto d = defaults();
    Prefs p(d);
    const QList<SiteApp> apps = {{"a.example", "ABCDE12345", {"/x/*"}, {}, {"com.example.app"}}};
    p.setSiteApps("a.example", apps, 1000.5);
    const auto read = p.siteApps("a.example");
    // Stops the test here, because the next lines read the optional without asking again.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at, 1000.5);
    EXPECT_EQ(read->apps, apps);

    const QByteArray good = SiteApp::encodeList(apps);
    // The time may be a whole or a fractional number but not a text. The list must be data that
    // decodes: the same bytes as text, a broken record and empty data are all refused.
    const struct {
        const char* site;
        QVariant stored;
        bool readable;
    } cases[] = {
        {"whole.example", QVariantMap{{"at", qint64(5)}, {"apps", good}}, true},
        {"no-at.example", QVariantMap{{"apps", good}}, false},
        {"text-at.example", QVariantMap{{"at", "5"}, {"apps", good}}, false},
        {"not-data.example", QVariantMap{{"at", 5.0}, {"apps", QString::fromUtf8(good)}}, false},
        {"not-apps.example", QVariantMap{{"at", 5.0}, {"apps", QByteArray(R"([{"team":1}])")}}, false},
        {"empty-data.example", QVariantMap{{"at", 5.0}, {"apps", QByteArray()}}, false},
        {"list.example", QVariantList{5.0, good}, false},
    };
    for (const auto& c : cases) {
        // Written past p, directly into the suite, and still found: the entries are looked up when
        // asked for and not kept from the start.
        ASSERT_TRUE(d->set(QStringLiteral("siteApps.") + c.site, c.stored));
        EXPECT_EQ(p.siteApps(c.site).has_value(), c.readable) << c.site;
    }

    ASSERT_TRUE(d->set("appPageRead.a.example", 1234.5));
    // A text of digits is not read as a number, so the page counts as never read.
    ASSERT_TRUE(d->set("appPageRead.b.example", "1234"));
    EXPECT_EQ(p.appPageRead("a.example"), 1234.5);
    EXPECT_FALSE(p.appPageRead("b.example"));
}

// What the desktop-app learning stores has a bound: past it, what was fetched or learned
// longest ago goes, and an entry that has no readable time goes first.
TEST_F(PrefsTest, SiteEntriesAndPageReadingsKeepTheNewest) {
    const QByteArray apps = SiteApp::encodeList({{"a.example", "ABCDE12345", {"/x/*"}, {}, {"com.example.app"}}});
    // Builds a complete entry with the given time, so the rows differ from each other in nothing
    // but age.
    const auto siteApps = [&](double at) { return QVariant(QVariantMap{{"at", at}, {"apps", apps}}); };
    const struct {
        const char* name;
        QString prefix;
        QVariant oldest;   // stored under the prefix and "old.example"
        std::function<void(Prefs&)> set;
        // Makes the value of a filler entry for a given time, in the form that belongs to the
        // row's prefix.
        std::function<QVariant(double)> at;
    } cases[] = {
        {"association entries by their time", "siteApps.", siteApps(5),
         [&](Prefs& p) { p.setSiteApps("new.example", {}, now); }, siteApps},
        {"association entries without a time", "siteApps.", QVariantMap{{"apps", apps}},
         [&](Prefs& p) { p.setSiteApps("new.example", {}, now); }, siteApps},
        {"page readings by their time", "appPageRead.", 5.0, [](Prefs& p) { p.setAppPageRead("new.example", now); },
         [](double at) { return QVariant(at); }},
        {"page readings that hold no number", "appPageRead.", "yesterday",
         [](Prefs& p) { p.setAppPageRead("new.example", now); }, [](double at) { return QVariant(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled to the bound in one write.
        QVariantMap stored{{"hideFromSharing", false}, {c.prefix + "old.example", c.oldest}};
        // Starting at 1 leaves room for old.example, so the suite holds exactly siteEntriesAtMost
        // entries of the prefix. The fillers have times 1001, 1002 and so on, all later than the 5
        // of the old entry.
        for (qsizetype i = 1; i < Prefs::siteEntriesAtMost; ++i)
            stored.insert(c.prefix + QStringLiteral("s%1.example").arg(i), c.at(1000 + double(i)));
        // The rows of one prefix share a suite name and so a file, which is why the file is
        // removed at the end of each round.
        const auto d = defaults(QStringLiteral("bound.") + c.prefix);
        // Nothing has been saved through UserDefaults yet, so its folder may not exist.
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(d->path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*PropertyList::serialize(stored, PropertyList::Format::binary));
        file.close();

        Prefs p(d);
        // Adds one entry to a full set, so exactly one has to go.
        c.set(p);
        const QVariantMap after = d->all();
        qsizetype entries = 0;
        for (auto entry = after.begin(); entry != after.end(); ++entry)
            entries += entry.key().startsWith(c.prefix) ? 1 : 0;
        EXPECT_EQ(entries, Prefs::siteEntriesAtMost);
        EXPECT_FALSE(after.contains(c.prefix + "old.example"));
        EXPECT_TRUE(after.contains(c.prefix + "new.example"));
        // The second oldest, with time 1001, is still there: only as many entries are removed as
        // the bound requires.
        EXPECT_TRUE(after.contains(c.prefix + "s1.example"));
        EXPECT_EQ(after.value("hideFromSharing"), false);
        QFile::remove(d->path());
    }
}

// One link more than the bound, with learned times rising from 1000. Giving the eighth the time 1
// makes the oldest one stand in the middle, so cutting off either end of the list would fail.
TEST_F(PrefsTest, AppLinksKeepTheNewestLearnedInTheirOrder) {
    QList<AppLink> links;
    for (qsizetype i = 0; i <= Prefs::appLinksAtMost; ++i)
        links.append(AppLink{
            "com.example.app", "App", QStringLiteral("h%1.example").arg(i), false, {}, {}, {}, 1000.0 + double(i)});
    links[7].learned = 1;   // learned longest ago, in the middle of the list
    const auto d = defaults();
    Prefs p(d);
    p.setAppLinks(links);
    // The others keep their places; choosing by age must not leave the list sorted by age.
    QList<AppLink> kept = links;
    kept.removeAt(7);
    EXPECT_EQ(p.appLinks(), kept);
    // Memory and suite must hold the same shortened list, or the next start would show other
    // links.
    EXPECT_EQ(AppLink::decodeList(d->value(PrefsKeys::appLinks)->toByteArray()), kept);
}

// Two limits apply when a link is taken back: age and number. An entry exactly 90 days old is
// dropped already, while one of 89 days stays.
TEST_F(PrefsTest, TakenBackKeepsNinetyDaysAndTheNewestThreeHundred) {
    const auto profiles = makeProfiles("com.google.Chrome", {{"Default", "Me", ""}});
    const double day = 86400;
    Prefs p(defaults());
    // Setting the list directly does not stand in for the clearing; the call to tookBack that
    // follows is what the test relies on to drop the old entry.
    p.setTakenBack({{"k", "https://old.example/", now - 90 * day}, {"k", "https://young.example/", now - 89 * day}});
    p.tookBack("https://a.example/x", *profiles[0]);
    EXPECT_EQ(p.takenBack(),
              (QList<TakenBack>{{"k", "https://young.example/", now - 89 * day},
                                {"com.google.Chrome|Default", "https://a.example/x", now}}));

    // Times fall along this list, so its first entry is the newest by time.
    QList<TakenBack> full;
    for (int i = 0; i < 300; ++i)
        full.append({"k", QStringLiteral("https://%1.example/").arg(i), now - i});
    p.setTakenBack(full);
    p.tookBack("https://new.example/", *profiles[0]);
    ASSERT_EQ(p.takenBack().size(), 300);
    // The first entry went although its time is the latest, so the number is kept by position: new
    // entries are appended and the front is cut. Callers of setTakenBack should pass the oldest
    // first.
    EXPECT_EQ(p.takenBack().first().url, "https://1.example/");
    EXPECT_EQ(p.takenBack().last().url, "https://new.example/");
    EXPECT_EQ(Prefs(defaults()).takenBack(), p.takenBack());
}

// JSON has no form for NaN or infinity. A record holding one is left out when the list is written,
// and the other records survive, whether the bad one stands first or last.
TEST_F(PrefsTest, ARecordThatCannotBeWrittenDoesNotLoseTheList) {
    const auto d = defaults();
    Prefs p(d);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinite = std::numeric_limits<double>::infinity();
    p.setLearned({{"a.com", std::nullopt, "k", 1, 10, std::nullopt}, {"b.com", std::nullopt, "k", nan, 11, ""}});
    p.setAppRules({{"", "Mail", "k", infinite}, {"com.example.b", "B", "k", 3}});
    p.setTakenBack({{"k", "https://a.com/", nan}, {"k", "https://b.com/", 4}});
    // Read back through a new suite object, because the point is what reached the file.
    const Prefs again(defaults());
    EXPECT_EQ(again.learned(), (QList<Learned>{{"a.com", std::nullopt, "k", 1, 10, std::nullopt}}));
    EXPECT_EQ(again.appRules(), (QList<AppRule>{{"com.example.b", "B", "k", 3}}));
    EXPECT_EQ(again.takenBack(), (QList<TakenBack>{{"k", "https://b.com/", 4}}));
}

// Forced values replace the defaults from the start. Setting a forced key changes neither the
// member nor the file and sends no willChange, so the interface is not told of a change that did
// not happen.
TEST_F(PrefsTest, AForcedKeyReadsAsForcedAndCannotBeChanged) {
    writeManaged({{"showToast", false}, {"hotKeyCode", qint64(50)}, {"rules", QVariantMap{{"a.com", "x|1"}}}});
    const auto d = defaults();
    Prefs p(d);
    EXPECT_FALSE(p.showToast());
    EXPECT_EQ(p.hotKeyCode(), 50u);
    EXPECT_TRUE(d->isForced("showToast"));
    EXPECT_FALSE(d->isForced("spotlight"));

    int announced = 0;
    QObject::connect(&p, &Prefs::willChange, [&] { ++announced; });
    const auto profiles = makeProfiles("com.google.Chrome", {{"Default", "Me", ""}});
    p.setShowToast(true);
    p.setHotKeyCode(49);
    // The rules are forced but their dates are not; setRule must leave both alone, or a date would
    // be stored for a rule that does not exist.
    p.setRule("b.com", *profiles[0]);
    EXPECT_FALSE(p.showToast());
    EXPECT_EQ(p.hotKeyCode(), 50u);
    EXPECT_EQ(p.rules(), (TextMap{{"a.com", "x|1"}}));
    EXPECT_TRUE(p.ruleDates().isEmpty());
    EXPECT_EQ(announced, 0);
    // No file at all shows that none of the three refused calls wrote anything.
    EXPECT_FALSE(QFile::exists(d->path()));

    // Another suite is the user's own: the administrator's file does not reach it.
    const Prefs other(defaults("com.example.other"));
    EXPECT_TRUE(other.showToast());
}

namespace {

// Makes preferences over the suite in a child process while no descriptor is free, so the file
// cannot be read, then frees them and changes a list. The child's status: 0 when it ran, 2 when
// the descriptors could not be arranged.
int changeListAfterAnUnreadableStart(const QString& folder) {
    // A child process has its own table of descriptors, so using them all up there does not
    // disturb the test program. What it writes to disk is still visible to the parent.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The sanitizers check a dynamic type on its first use, and that check needs a free
        // descriptor: the same steps run once over another folder first.
        {
            // Uses a folder of its own below the real one, so these trial changes do not touch the
            // suite under test.
            Prefs warm(std::make_shared<UserDefaults>(UserDefaults::standardSuite(), folder + "/warm"));
            warm.setHiddenProfiles(TextSet{QStringLiteral("c")});
            warm.setRoutingOff(true);
            warm.setShortcut(HotKeys::Kind::panel, {40, 6144, QStringLiteral("⌃⌥K")});
        }
        // Not read yet: making the defaults touches no file.
        const auto defaults = std::make_shared<UserDefaults>(UserDefaults::standardSuite(), folder);
        std::vector<int> filler;
        // Must come after the defaults object is made and before the Prefs, whose constructor is
        // then the first to try to read the file and fails.
        if (!leaveFreeDescriptors(0, filler))
            ::_exit(2);
        // With the file unreadable, every member starts from its default, so hiddenProfiles is
        // empty here and not {"a", "b"}.
        Prefs prefs(defaults);
        // Descriptors are free again from here on, so a write could succeed; it has to be held
        // back because the read failed, not because the disk is out of reach.
        for (const int fd : filler)
            ::close(fd);
        // Goes through the three ways of changing: a list, a switch and a whole shortcut. Writing
        // the list would replace the stored a and b by c alone.
        TextSet hidden = prefs.hiddenProfiles();
        hidden.insert(QStringLiteral("c"));
        prefs.setHiddenProfiles(hidden);
        prefs.setRoutingOff(true);
        prefs.setShortcut(HotKeys::Kind::panel, {40, 6144, QStringLiteral("⌃⌥K")});
        ::_exit(prefs.hiddenProfiles().contains(QStringLiteral("c")) ? 0 : 3);
    }
    int status = 0;
    // A child ended by a signal gives -1 as well, so a crash is not mistaken for a status.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}

TEST_F(PrefsTest, PreferencesMadeWhileTheFileCannotBeReadNeverWriteTheirDefaultsOverIt) {
    const auto suite = defaults();
    // Two stored names that differ from the empty default, so an overwrite by the child would
    // show.
    ASSERT_TRUE(suite->set(PrefsKeys::hiddenProfiles, QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    const QVariantMap before = suite->all();

    // The change holds in memory for the run; the stored lists and switches stay as they were.
    EXPECT_EQ(changeListAfterAnUnreadableStart(folder()), 0);
    // Read by a new object, because the suite object of this process could still hold what it read
    // before the child ran.
    EXPECT_EQ(UserDefaults(UserDefaults::standardSuite(), folder()).all(), before);

    // Made while the file reads, the same change is written.
    Prefs prefs(suite);
    // The counterpart to the child: the list now starts as a and b, so adding c gives all three
    // and the write is allowed.
    TextSet hidden = prefs.hiddenProfiles();
    hidden.insert(QStringLiteral("c"));
    prefs.setHiddenProfiles(hidden);
    EXPECT_EQ(Prefs(defaults()).hiddenProfiles(), (TextSet{"a", "b", "c"}));
}

// A folder that cannot hold the file (here a file stands in its place; tests run as root, where
// modes stop nothing): the log says so once, and what was told once stays told for the run.
TEST_F(PrefsTest, PreferencesThatCannotBeSavedSaySoOnceAndKeepTheNoticeOnce) {
    // A regular file where a folder is expected makes creating the folder below it fail for every
    // user, root included.
    QFile blocker(home.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList logged;
    // Counts only messages about saving, so other log lines do not disturb the number.
    Log::setSinkForTesting([&](Log::Level, const QString&, const QString& message) {
        if (message.contains("cannot be saved"))
            logged.append(message);
    });
    Prefs prefs(std::make_shared<UserDefaults>(UserDefaults::standardSuite(), blocker.fileName() + "/Preferences"));
    prefs.setRoutingOff(true);
    prefs.setDesktopAppsTold({"com.spotify.client"});
    // Adds to what the member holds in memory. The first name is there only because the failed
    // save did not undo the change.
    prefs.setDesktopAppsTold(prefs.desktopAppsTold() + TextSet{"us.zoom.xos"});
    // Taken off before the first assertion, because the sink refers to a local list and a failed
    // ASSERT leaves the function at once.
    Log::setSinkForTesting();

    EXPECT_EQ(prefs.desktopAppsTold(), (TextSet{"com.spotify.client", "us.zoom.xos"}));
    EXPECT_TRUE(prefs.routingOff());
    // Three changes failed to save, but the log has one line.
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(UserDefaults::standardSuite() + " cannot be saved: its folder "));
}
