// What the tray menu and the helper's settings row say is what this computer does: no other
// system's names or places, except in a sentence that says the thing is not available here.

#include "Shell/HelperRow.h"
#include "Shell/StatusMenu.h"
#include "Store/PrefsFixture.h"
#include "Support/ThisComputerWords.h"

#include <gtest/gtest.h>

class ThisComputerShellTexts : public PrefsTest {};

TEST_F(ThisComputerShellTexts, TheTrayMenuAndTheHelperRowSayWhatThisComputerDoes) {
    Prefs prefs(defaults());
    for (const bool off : {false, true}) {
        prefs.setRoutingOff(off);
        QStringList texts;
        for (const StatusMenu::Item& item : StatusMenu::make(prefs))
            texts << item.title;
        texts.removeAll(QString());
        EXPECT_GT(texts.size(), 3) << off;
        EXPECT_EQ(foreignTexts(texts), QStringList()) << off;
    }
    HelperRow row(true);
    EXPECT_EQ(foreignTexts({row.label(), row.description(), row.buttonTitle()}), QStringList());
}

// The rule itself: each word is refused unless the text says it is not available here.
TEST(ThisComputerWords, TheRuleRefusesOtherSystemsWords) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"Starts in the menu bar.", true},
        {"Menu bar icon", true},
        {"links from Slack, Mail and everywhere else", true},
        {"An App Store app can do this only through a script.", true},
        {"Open System Settings", true},
        {"Email Support", false},
        {"Mailer didn't start.", false},
        {"Waits in the tray.", false},
        {"The App Store is not available on Linux.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foreignTexts({QString::fromUtf8(c.text)}).size(), c.refused ? 1 : 0) << c.text;
}
