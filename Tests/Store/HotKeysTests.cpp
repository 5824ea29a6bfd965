#include "Store/HotKeys.h"
#include "Store/PrefsKeys.h"

#include <gtest/gtest.h>

TEST(HotKeyNames, KeysTakeTheNamesOfThisSystemsKeyboards) {
    // Masks: command 0x100, shift 0x200, option 0x800, control 0x1000; Apple key codes.
    const struct {
        HotKeys::Shortcut shortcut;
        const char* text;
        QStringList caps;
    } cases[] = {
        {{49, 0x1000 | 0x800, "⌃⌥Space"}, "Ctrl+Alt+Space", {"Ctrl", "Alt", "Space"}},
        {{40, 0x100 | 0x200, "⇧⌘K"}, "Super+Shift+K", {"Super", "Shift", "K"}},
        // Keys without a character are named, never "?" as their stored label has it.
        {{96, 0x1000, "⌃?"}, "Ctrl+F5", {"Ctrl", "F5"}},
        {{123, 0x800, "⌥?"}, "Alt+Left", {"Alt", "Left"}},
        {{117, 0, "?"}, "Delete", {"Delete"}},
        {{116, 0x1000 | 0x200, "⌃⇧?"}, "Ctrl+Shift+Page Up", {"Ctrl", "Shift", "Page Up"}},
        {{111, 0x100, "⌘?"}, "Super+F12", {"Super", "F12"}},
        {{48, 0x1000, "⌃⇥"}, "Ctrl+Tab", {"Ctrl", "Tab"}},
        {{36, 0x800, "⌥↩"}, "Alt+Enter", {"Alt", "Enter"}},
        // All four modifiers, in one order whatever the label says.
        {{6, 0x100 | 0x200 | 0x800 | 0x1000, "⌃⌥⇧⌘Z"},
         "Super+Ctrl+Alt+Shift+Z",
         {"Super", "Ctrl", "Alt", "Shift", "Z"}},
        // A character key by its cap, whatever the stored label holds.
        {{24, 0x1000, "⌃+"}, "Ctrl+=", {"Ctrl", "="}},
        // A code this keyboard has no key for: the label's key, else its number.
        {{10, 0x1000, "⌃§"}, "Ctrl+§", {"Ctrl", "§"}},
        {{10, 0x1000, "⌃?"}, "Ctrl+Key 10", {"Ctrl", "Key 10"}},
        // Stored without a label: nothing shown, as before.
        {{49, 0x1000, ""}, "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotKeys::keyText(c.shortcut), c.text) << c.text;
        EXPECT_EQ(HotKeys::keyNames(c.shortcut), c.caps) << c.text;
    }
}

TEST(HotKeyNames, TheDefaultShortcutsReadInLinuxNames) {
    EXPECT_EQ(HotKeys::keyText({PrefsDefaults::hotKeyCode, PrefsDefaults::hotKeyMods, PrefsDefaults::hotKeyLabel}),
              "Ctrl+Alt+Space");
    EXPECT_EQ(HotKeys::keyText({PrefsDefaults::undoKeyCode, PrefsDefaults::undoKeyMods, PrefsDefaults::undoKeyLabel}),
              "Ctrl+Alt+Z");
    EXPECT_EQ(HotKeys::keyText({PrefsDefaults::clipKeyCode, PrefsDefaults::clipKeyMods, PrefsDefaults::clipKeyLabel}),
              "Ctrl+Alt+V");
}
