/*
 * Checks how a key press becomes a stored shortcut, first through the static
 * HotKeyRecorder::keyEvent() and then through the recorder control in a live window. In the
 * window, a click starts recording, the next acceptable press is written to Prefs, and the changed
 * signal reaches SettingsModel through the page. A probe item beside the recorder counts presses
 * that get past it, which tells a swallowed press from one let through. show() has to come before
 * the other window helpers, because they act on the page it loads.
 */
#include "Interface/Settings/HotKeyRecorder.h"
#include "Interface/Settings/SettingsModel.h"
#include "Store/PrefsFixture.h"
#include "Store/PrefsKeys.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto meta = Qt::MetaModifier;

}

// Goes through a table of presses, each with the code, flags and characters expected. Qt's key and
// modifiers go in with the native keysym, where 0 means that the platform gave none.
TEST(HotKeyRecorder, ReadsKeyPressesAsTheGlobalKeysGrabThem) {
    const quint64 control = HotKeys::controlFlag, option = HotKeys::optionFlag, shiftFlag = HotKeys::shiftFlag,
                  command = HotKeys::commandFlag;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 nativeKey;
        // Empty when the press is no key. It can't be 0 instead, because 0 is a real code: the row
        // with the keysym 'a' expects it.
        std::optional<quint32> code;
        quint64 flags;
        // Empty for keys that have a name rather than a character, such as Space, Tab and F5.
        const char* characters;
    } cases[] = {
        {Qt::Key_K, ctrl | alt, 0, 40, control | option, "k"},
        {Qt::Key_Space, shift | meta, 0, 49, shiftFlag | command, ""},
        {Qt::Key_Tab, ctrl, 0, 48, control, ""},
        {Qt::Key_Backtab, ctrl | shift, 0, 48, control | shiftFlag, ""},   // Tab with Shift
        {Qt::Key_Return, alt, 0, 36, option, ""},
        {Qt::Key_Escape, ctrl, 0, 53, control, ""},
        {Qt::Key_F5, ctrl, 0, 96, control, ""},
        {Qt::Key_Equal, meta, 0, 24, command, "="},
        // The native keysym decides where the platform gives one: the key in place, whatever
        // the layout made of it.
        {Qt::Key_Q, ctrl, 'a', 0, control, "a"},
        // A symbol the Apple keyboard has no key for falls back to the Qt key.
        {Qt::Key_V, ctrl, 0x20ac, 9, control, "v"},
        // A modifier alone, or a key the Apple keyboard lacks, is no key.
        {Qt::Key_Control, ctrl, 0, std::nullopt, 0, ""},
        {Qt::Key_Alt, alt, 0xffe9, std::nullopt, 0, ""},
        {Qt::Key_Exclam, ctrl | shift, 0, std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        const auto press = HotKeyRecorder::keyEvent(c.key, c.modifiers, c.nativeKey);
        // Both sides must agree on whether there is a key, and the test stops if they don't:
        // *c.code below needs a value. For rows without a key, flags and characters aren't
        // compared.
        ASSERT_EQ(press.has_value(), c.code.has_value()) << c.key;
        if (!press)
            continue;
        EXPECT_EQ(press->keyCode, *c.code) << c.key;
        EXPECT_EQ(press->modifierFlags, c.flags) << c.key;
        EXPECT_EQ(press->characters, QString::fromUtf8(c.characters)) << c.key;
    }
}

// A recorder in a window beside a probe that counts the key presses reaching it.
class RecorderTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        prefs = std::make_unique<Prefs>(defaults());
        // The model gets an index supplier that returns null, as nothing here looks up profiles,
        // and a callback that counts how often a changed shortcut is passed on.
        model = std::make_unique<SettingsModel>([] { return std::shared_ptr<const Index>(); }, *prefs, nullptr,
                                                [this] { ++hotKeyChanges; });
    }

    // Loads a page with a recorder of the given kind and the probe, then shows it. The settings
    // are set after loading, so the recorder's prefs binding has to cope with null at first and
    // picks up the model when the property changes. Each changed signal is counted on the page and
    // passed to the model, so changes() and hotKeyChanges check both ends.
    QQuickItem* show(const char* kind) {
        scene.window.resize(300, 120);
        scene.load(QStringLiteral(R"(Column {
            id: page
            property SettingsModel settings
            property int changes: 0
            HotKeyRecorder { objectName: "recorder"; prefs: page.settings ? page.settings.prefs : null
                kind: "%1"; onChanged: { page.changes++; page.settings.hotKeyChanged(); } }
            Item { objectName: "probe"; width: 10; height: 10; activeFocusOnTab: true
                property int presses: 0; Keys.onPressed: presses++ }
        })")
                       .arg(QString::fromUtf8(kind)));
        scene.root->setProperty("settings", QVariant::fromValue(model.get()));
        scene.window.show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the recorder.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        // Key events go to the item with active focus, which needs an active window.
        scene.window.requestActivate();
        return scene.find("recorder");
    }

    void click(QQuickItem* item) {
        QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    bool recording(QQuickItem* item) const { return item->property("recording").toBool(); }
    QStringList keys(QQuickItem* item) const { return item->property("keys").toStringList(); }
    // The key caps drawn inside the item.
    static int capsShown(QQuickItem* item) {
        // QML adds a suffix to the class name of a type written in QML, so the start of the name
        // is compared. Visibility isn't looked at: a count of 0 means that the caps are gone from
        // the item tree, not just hidden.
        int caps = QString(item->metaObject()->className()).startsWith("Keycap") ? 1 : 0;
        for (QQuickItem* child : item->childItems())
            caps += capsShown(child);
        return caps;
    }
    int presses() const { return scene.find("probe")->property("presses").toInt(); }
    int changes() const { return scene.root->property("changes").toInt(); }
    // What the suite holds now, read afresh.
    QVariantMap stored() const { return defaults()->all(); }

    // The order of these members matters. They are destroyed from the last up, so the scene goes
    // before the model its page points to, and the model before the preferences it was built on.
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
    int hotKeyChanges = 0;
    Scene scene;
};

TEST_F(RecorderTest, EscapeWithAnyModifiersStoresNothing) {
    QQuickItem* recorder = show("panel");
    EXPECT_EQ(keys(recorder), QStringList({"Ctrl", "Alt", "Space"}));
    // Once bare and once with Ctrl. keyEvent() reads Ctrl+Escape as a proper key, code 53, so the
    // recorder has to treat Escape as cancel before it would store it.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(ctrl)}) {
        click(recorder);
        ASSERT_TRUE(recording(recorder));
        EXPECT_EQ(capsShown(recorder), 0) << "the prompt in place of the caps";
        QTest::keyClick(&scene.window, Qt::Key_Escape, modifiers);
        EXPECT_FALSE(recording(recorder));
        EXPECT_EQ(capsShown(recorder), 3);
    }
    // The mask 6144 is 4096 for Control plus 2048 for Option. This is the default: the empty suite
    // below shows that reading it writes nothing.
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), HotKeys::Shortcut({49, 6144, "⌃⌥Space"}));
    EXPECT_EQ(stored(), QVariantMap());
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(hotKeyChanges, 0);
    EXPECT_EQ(presses(), 0);
}

TEST_F(RecorderTest, APressWithoutControlOptionOrCommandIsSwallowed) {
    QQuickItem* recorder = show("panel");
    scene.find("probe")->forceActiveFocus();
    click(recorder);
    ASSERT_TRUE(recording(recorder));
    // The click moved the focus, so it is given back to the probe. With the probe focused, a count
    // of 0 shows that the recorder takes presses ahead of the focused item, not merely because it
    // has the focus itself.
    scene.find("probe")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_K);
    QTest::keyClick(&scene.window, Qt::Key_K, shift);
    QTest::keyClick(&scene.window, Qt::Key_Control, ctrl);   // on its way to Ctrl+Alt+K
    EXPECT_TRUE(recording(recorder));
    EXPECT_EQ(presses(), 0) << "no press reaches the window while recording";
    EXPECT_EQ(changes(), 0);

    // keyClick sends Ctrl and Alt as presses of their own before K, so the recorder has to wait
    // through both and finish on K.
    QTest::keyClick(&scene.window, Qt::Key_K, ctrl | alt);
    EXPECT_FALSE(recording(recorder));
    const HotKeys::Shortcut expected{40, 6144, "⌃⌥K"};
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), expected);
    // Read from the defaults and not from prefs, so it proves that code, mask and label were all
    // written.
    const QVariantMap suite = stored();
    EXPECT_EQ(suite.value(PrefsKeys::hotKeyCode), QVariant(qint64(40)));
    EXPECT_EQ(suite.value(PrefsKeys::hotKeyMods), QVariant(qint64(6144)));
    EXPECT_EQ(suite.value(PrefsKeys::hotKeyLabel), QVariant(QString("⌃⌥K")));
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(hotKeyChanges, 1);
    EXPECT_EQ(keys(recorder), QStringList({"Ctrl", "Alt", "K"}));

    // Recording over, presses reach the window again.
    QTest::keyClick(&scene.window, Qt::Key_K);
    EXPECT_EQ(presses(), 1);
}

TEST_F(RecorderTest, ControlTabIsRecordedForItsKind) {
    QQuickItem* recorder = show("clip");
    EXPECT_EQ(keys(recorder), QStringList({"Ctrl", "Alt", "V"}));
    click(recorder);
    // Tab would normally move the focus to the next control; while recording it has to be taken as
    // a key.
    QTest::keyClick(&scene.window, Qt::Key_Tab, ctrl);
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::clip), HotKeys::Shortcut({48, 4096, "⌃⇥"}));
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), HotKeys::Shortcut({49, 6144, "⌃⌥Space"}));
    // The map lists its keys in alphabetical order. Three entries, all for clip, show that the
    // panel's shortcut wasn't written along with it.
    EXPECT_EQ(stored().keys(), QStringList({"clipKeyCode", "clipKeyLabel", "clipKeyMods"}));
    EXPECT_EQ(keys(recorder), QStringList({"Ctrl", "Tab"}));
    EXPECT_EQ(changes(), 1);
}

TEST_F(RecorderTest, ShowsOneCapPerModifierAndOneForTheKey) {
    QQuickItem* recorder = show("undo");
    // The caps follow the stored code and mask; the stored label keeps its own form.
    ASSERT_TRUE(prefs->setShortcut(HotKeys::Kind::undo, {49, 0x100 | 0x200 | 0x800 | 0x1000, "⌃⌥⇧⌘Space"}));
    // The caps have a fixed order, Super, Ctrl, Alt, Shift and then the key, whereas the label
    // starts with Control and has Command last.
    EXPECT_EQ(keys(recorder), QStringList({"Super", "Ctrl", "Alt", "Shift", "Space"}));
    EXPECT_EQ(capsShown(recorder), 5);
    // The label disagrees with the code here. Code 96 still shows as F5, so the label plays no
    // part in the caps.
    ASSERT_TRUE(prefs->setShortcut(HotKeys::Kind::undo, {96, 0x1000, "⌃?"}));
    EXPECT_EQ(keys(recorder), QStringList({"Ctrl", "F5"}));
    EXPECT_EQ(capsShown(recorder), 2);
}

TEST_F(RecorderTest, LettingGoOfARecordingRecorderGivesTheKeysBack) {
    QQuickItem* recorder = show("panel");
    click(recorder);
    ASSERT_TRUE(recording(recorder));
    // Deleted in the middle of a recording. If its hold on the window's keys outlived it, the
    // presses below would not reach the probe.
    delete recorder;
    scene.find("probe")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_K, ctrl | alt);
    EXPECT_EQ(presses(), 3) << "Ctrl, Alt and K reach the window";
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel).code, 49u);

    // Hidden while recording, the same.
    QQuickItem* second = scene.load(R"(HotKeyRecorder {})");
    // Started by its method, since this recorder stands alone, with neither page nor preferences.
    QMetaObject::invokeMethod(second, "start");
    ASSERT_TRUE(recording(second));
    second->setVisible(false);
    EXPECT_FALSE(recording(second));
}

TEST_F(RecorderTest, IsNamedAndWorksFromTheKeyboard) {
    QQuickItem* recorder = show("panel");
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    // The recorder comes before the probe in the page, so the first Tab lands on it.
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    ASSERT_EQ(scene.window.activeFocusItem(), recorder);
    // This Space starts the recording and must not be recorded itself; the later Space with
    // modifiers is the one stored.
    QTest::keyClick(&scene.window, Qt::Key_Space);
    ASSERT_TRUE(recording(recorder));
    // The accessible name follows the state: the prompt while recording, the shortcut otherwise.
    // Pressing it during a recording cancels, and pressing it again starts anew.
    EXPECT_TRUE(A11y::press(u"Type a shortcut…", &scene.window)) << "named by the prompt while recording";
    EXPECT_FALSE(recording(recorder));
    EXPECT_TRUE(A11y::press(u"Ctrl+Alt+Space", &scene.window));
    EXPECT_TRUE(recording(recorder));
    QTest::keyClick(&scene.window, Qt::Key_Space, meta | shift);
    // 768 is 0x100 + 0x200, Command with Shift.
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), HotKeys::Shortcut({49, 768, "⇧⌘Space"}));
    bool helped = false;
    // Name and help must be found on the same element; two elements with one each wouldn't do.
    for (const A11y::Item& item : A11y::items(&scene.window))
        helped = helped || (item.name == u"Super+Shift+Space" && item.help == u"Click to record a new shortcut");
    EXPECT_TRUE(helped);
}
