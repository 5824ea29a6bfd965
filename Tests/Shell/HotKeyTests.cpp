/*
 * Checks keyboard shortcuts from parsing a key press to running its action, with an in-memory
 * GlobalKeys system in place of the real one. Parsing turns event flags into a modifier mask and a
 * label. HotKey::problem says why a key code and mask can't be used, first from the system's
 * shortcut table, then from a remembered failed registration. A live HotKey registers an id with
 * the fake, and a press reported for that id waits on the manual main queue until the test drains
 * it.
 */
#include "Platform/GlobalKeys.h"
#include "Platform/MainQueue.h"
#include "Platform/PropertyList.h"
#include "Shell/HotKey.h"
#include "Support/TestHome.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// Registrations as the test allows them: a pair listed in refused is held by someone else.
struct FakeKeys : GlobalKeys::System {
    // Pairs are key code and mask, so refusing {49, 6144} leaves 49 with 4096 free.
    std::set<std::pair<quint32, quint32>> refused;
    std::map<quint32, std::pair<quint32, quint32>> held;   // id → key code and mask
    std::vector<quint32> signatures;
    GlobalKeys::Pressed pressed;

    // Notes the signature even when it refuses. Held pairs are kept by id and not compared with
    // each other, so a registration fails only through refused.
    bool add(quint32 signature, quint32 id, quint32 keyCode, quint32 modifiers) override {
        signatures.push_back(signature);
        if (refused.count({keyCode, modifiers}))
            return false;
        held[id] = {keyCode, modifiers};
        return true;
    }
    // Erasing an id that isn't held does nothing, so removing a refused shortcut would do no harm.
    void remove(quint32 id) override { held.erase(id); }
    void setPressed(GlobalKeys::Pressed handler) override { pressed = std::move(handler); }
};

// The handler is installed once per process, so every test shares one fake.
std::shared_ptr<FakeKeys> sharedKeys() {
    // Built on first use and kept until the process ends, so the pressed handler it was given is
    // still there for later tests.
    static const auto keys = std::make_shared<FakeKeys>();
    return keys;
}

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the refusals are cleared. Resetting pressed would leave later tests without a
        // handler, as it isn't installed again. The signatures keep growing from test to test, so
        // a check reads the last one.
        keys->refused.clear();
        GlobalKeys::setForTesting(keys);
    }
    void TearDown() override { GlobalKeys::setForTesting(); }

    // What the system's shortcut table holds for one entry.
    static QVariantMap entry(const QVariant& enabled, const QVariantList& parameters) {
        // In parameters the key code comes second and the flags third: {32, 49, 0x40000} is found
        // by key code 49 with mask 4096.
        return {{"enabled", enabled}, {"value", QVariantMap{{"parameters", parameters}, {"type", "standard"}}}};
    }

    std::shared_ptr<FakeKeys> keys = sharedKeys();
    MainQueue::ManualQueue queue;
};

constexpr quint64 control = HotKey::controlFlag;
constexpr quint64 option = HotKey::optionFlag;
constexpr quint64 shift = HotKey::shiftFlag;
constexpr quint64 command = HotKey::commandFlag;

// Flags become a smaller mask: control gives 4096, option 2048, shift 512 and command 256, so
// control with option is 6144 and all four are 6912. The 0x10000 bit adds nothing to the mask or
// the label. The label keeps the order ⌃⌥⇧⌘, and a key without characters shows as a question
// mark. Shift alone isn't enough, so those cases parse to none.
TEST(HotKeyParse, NeedsControlOptionOrCommandAndLabelsInOneOrder) {
    const struct {
        quint32 keyCode;
        quint64 flags;
        const char* characters;
        std::optional<HotKey::Parsed> parsed;
    } cases[] = {
        {49, control | option, " ", HotKey::Parsed{49, 6144, "⌃⌥Space"}},
        {40, shift | command, "k", HotKey::Parsed{40, 768, "⇧⌘K"}},
        {36, option, "\r", HotKey::Parsed{36, 2048, "⌥↩"}},
        {48, command | control, "\t", HotKey::Parsed{48, 4352, "⌃⌘⇥"}},
        {6, command | option | shift | control | 0x10000, "z", HotKey::Parsed{6, 6912, "⌃⌥⇧⌘Z"}},
        {9, control, "", HotKey::Parsed{9, 4096, "⌃?"}},
        {0, shift, "a", std::nullopt},
        {0, 0, "a", std::nullopt},
        {49, shift | 0x10000, " ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = HotKey::parse({c.keyCode, c.flags, QString::fromUtf8(c.characters)});
        EXPECT_EQ(parsed, c.parsed) << c.keyCode << " " << c.flags;
    }
}

// An entry stands in the way when it's switched on, holds exactly three numbers, and its key code
// and flags both match. Entry 65 shows the conversion: 0x180000 is option and command, so it meets
// mask 2304, which is 2048 + 256. Entry 79 holds 0x840000, one bit more than control's 0x40000, so
// 123 with 4096 stays free. Entries 60, 64 and 65 have wordings of their own, while 80 gets the
// general one.
TEST_F(HotKeyTest, SystemShortcutsThatAreOnStandInTheWay) {
    const QVariantMap system = {
        {"60", entry(true, {32, 49, 0x40000})},                         // control-space
        {"64", entry(1, {32, 49, 0x100000})},                           // command-space
        {"65", entry(qint64(1), {32, 49, 0x180000})},                   // option-command-space
        {"79", entry(1, {65535, 123, 0x840000})},                       // control-left (with the fn bit)
        {"80", entry(1, {65535, 124, 0x40000})},                        // control-right
        {"81", entry(0, {32, 6, 0x100000})},                            // command-Z, switched off
        {"82", entry(false, {32, 9, 0x100000})},                        // command-V, switched off
        {"83", entry(1, {32, 7})},                                      // two numbers
        {"84", entry(1, {32, 8, 0x100000, 0})},                         // four numbers
        {"85", entry(1, {"32", "11", "1048576"})},                      // texts, not numbers
        {"86", QVariant(QStringLiteral("not an entry"))},               // passed over
        {"87", QVariantMap{{"enabled", 1}, {"value", QVariant(42)}}},   // no parameters
    };
    const QString off = " so it does nothing here. Pick another, or turn that off in System Settings › Keyboard › "
                        "Keyboard Shortcuts.";
    const struct {
        quint32 keyCode;
        quint32 mods;
        std::optional<QString> problem;
    } cases[] = {
        {49, 4096, "macOS uses this to switch input sources," + off},
        {49, 256, "macOS uses this for Spotlight," + off},
        {49, 2304, "macOS uses this for Finder search," + off},
        {124, 4096, "macOS uses this for one of its shortcuts," + off},
        {123, 4096, std::nullopt},   // the table's flags hold another bit
        {6, 256, std::nullopt},
        {9, 256, std::nullopt},
        {7, 256, std::nullopt},
        {8, 256, std::nullopt},
        {11, 256, std::nullopt},
        {49, 6144, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotKey::problem(c.keyCode, c.mods, system), c.problem) << c.keyCode << "-" << c.mods;
}

// A failure is remembered for the key code and mask, not in the HotKey that met it, so it outlives
// that instance and is forgotten once the same pair registers.
TEST_F(HotKeyTest, AFailedRegistrationIsTakenUntilOneSucceeds) {
    const QString taken = "Another app or shortcut already uses this. Pick another.";
    keys->refused.insert({49, 6144});
    auto refused = std::make_unique<HotKey>(49, 6144, [] {});
    EXPECT_FALSE(refused->registered());
    EXPECT_EQ(HotKey::problem(49, 6144, {}), taken);
    EXPECT_EQ(HotKey::problem(49, 4096, {}), std::nullopt);
    // A shortcut the system uses says so first.
    EXPECT_NE(HotKey::problem(49, 6144, {{"64", entry(1, {32, 49, 0xC0000})}}), taken);

    refused.reset();
    EXPECT_EQ(HotKey::problem(49, 6144, {}), taken);   // dropping the instance changes nothing
    // The refusal has to be lifted before held is built, since registration is tried during
    // construction.
    keys->refused.clear();
    const HotKey held(49, 6144, [] {});
    EXPECT_TRUE(held.registered());
    EXPECT_EQ(HotKey::problem(49, 6144, {}), std::nullopt);
    EXPECT_EQ(keys->signatures.back(), 0x42525654u);   // "BRVT"
}

TEST_F(HotKeyTest, PressesRunOnTheMainQueueAndOnlyWhileTheShortcutLives) {
    int first = 0, second = 0;
    auto one = std::make_unique<HotKey>(9, 6144, [&] { ++first; });
    const HotKey two(6, 6144, [&] { ++second; });
    ASSERT_TRUE(keys->pressed);
    EXPECT_NE(one->id(), two.id());
    EXPECT_EQ(keys->held.count(one->id()), 1u);

    // Calling the stored handler plays the system's part: it reports an id, and the matching
    // action is left for the main queue.
    keys->pressed(one->id());
    EXPECT_EQ(first, 0);   // not from inside the handler
    queue.drain();
    EXPECT_EQ(first, 1);

    const quint32 gone = one->id();
    // Queued while the shortcut lives, drained after it's gone. Whether the action may run is
    // settled when the queued work runs, not when the press arrives, so first stays at 1.
    keys->pressed(gone);   // pressed just before the instance goes
    one.reset();
    EXPECT_EQ(keys->held.count(gone), 0u);
    queue.drain();
    EXPECT_EQ(first, 1);

    // A reused id would let a late press for a dropped shortcut run the new one's action.
    const HotKey three(9, 6144, [&] { ++first; });
    EXPECT_GT(three.id(), two.id());   // ids are never handed out twice
    keys->pressed(two.id());
    queue.drain();
    EXPECT_EQ(second, 1);
}

// Called with no table, problem reads the one in the home folder, here a temporary one. The answer
// follows the file from call to call with no reset in between, and a missing or unreadable file
// counts as no shortcuts at all.
TEST_F(HotKeyTest, WithoutATableTheUsersSystemShortcutsAreRead) {
    const TestHome home;
    EXPECT_EQ(HotKey::problem(49, 256), std::nullopt);   // no table at all

    const QVariantMap table = {{"AppleSymbolicHotKeys", QVariantMap{{"64", entry(1, {32, 49, 0x100000})}}}};
    const auto bytes = PropertyList::serialize(table, PropertyList::Format::binary);
    ASSERT_TRUE(bytes);
    home.write("Library/Preferences/com.apple.symbolichotkeys.plist", *bytes);
    const auto problem = HotKey::problem(49, 256);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith("macOS uses this for Spotlight,")) << problem->toStdString();

    home.write("Library/Preferences/com.apple.symbolichotkeys.plist", "not a property list");
    EXPECT_EQ(HotKey::problem(49, 256), std::nullopt);
}

// The two directions report an unknown key differently: keysym gives 0, while keyCode gives none,
// because 0 is a real key code, that of the letter a.
TEST(GlobalKeysMapping, KnowsTheKeysTheShortcutsUse) {
    const struct {
        quint32 keyCode;
        quint32 keysym;
    } cases[] = {{49, 0x20}, {36, 0xff0d}, {48, 0xff09}, {6, 'z'}, {9, 'v'}, {40, 'k'}, {0, 'a'}, {52, 0}, {200, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GlobalKeys::keysym(c.keyCode), c.keysym) << c.keyCode;
        // Key codes 52 and 200 both give 0, so there's no single key code to go back to.
        if (c.keysym != 0) {
            EXPECT_EQ(GlobalKeys::keyCode(c.keysym), c.keyCode) << c.keysym;
        }
    }
    // Either case finds the key, although keysym gives the lowercase letter for 40.
    EXPECT_EQ(GlobalKeys::keyCode('K'), 40u);
    EXPECT_EQ(GlobalKeys::keyCode(0xffe1), std::nullopt);   // Shift itself
}

}
