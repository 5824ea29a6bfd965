#include "Interface/Controls/Texts.h"

#include <gtest/gtest.h>

TEST(Texts, KeyPartsAreTheNamesBetweenPlusSigns) {
    const struct {
        const char* label;
        QStringList parts;
    } cases[] = {
        {"Ctrl+Alt+Space", {"Ctrl", "Alt", "Space"}},
        {"Super+Shift+K", {"Super", "Shift", "K"}},
        {"Ctrl+Shift+Page Up", {"Ctrl", "Shift", "Page Up"}},
        {"Delete", {"Delete"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"+", {"+"}},
        {"Ctrl+", {"Ctrl"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts::keyParts(QString::fromUtf8(c.label)), c.parts) << c.label;
}

TEST(Texts, ArgumentsAreFilledInOnePass) {
    // An argument that holds a placeholder is shown as it is, never filled again.
    EXPECT_EQ(Texts::fill(u"Always use %1 for %2", {"Team %2", "github.com"}), "Always use Team %2 for github.com");
    EXPECT_EQ(Texts::fill(u"%2 before %1", {"a", "b"}), "b before a");
    // A "%" that names no argument stays.
    EXPECT_EQ(Texts::fill(u"100% of %3 and %", {"x", "y"}), "100% of %3 and %");
    // Two digits when they name an argument, else one digit and the next as text.
    const QStringList twelve = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    EXPECT_EQ(Texts::fill(u"%12|%13", twelve), "12|13");
    EXPECT_EQ(Texts::fill(u"%13", {"x"}), "x3");

    const std::vector<Texts::Run> runs = Texts::runs(u"Opened %1 in %2.", {"github.com", "Work"});
    const std::vector<Texts::Run> expected = {{"Opened ", -1}, {"github.com", 0}, {" in ", -1}, {"Work", 1}, {".", -1}};
    EXPECT_EQ(runs, expected);
}

TEST(Texts, AnInitialIsTheFirstCharacterUpperCased) {
    EXPECT_EQ(Texts::initial(u"école"), "É");
    EXPECT_EQ(Texts::initial(u"e\u0301cole"), "E\u0301");
    EXPECT_EQ(Texts::initial(u"🧑‍💻 Work"), "🧑‍💻");
    EXPECT_EQ(Texts::initial(u"work"), "W");
    EXPECT_EQ(Texts::initial(u""), "");
}
