/*
 * Checks that sentences shown by the interface pass through translation in one piece. The first
 * test installs a translator that puts marks around each source text, then compares what the
 * interface functions return with marked sentences, so a value filled in later sits inside the
 * marks. The second test runs with that translator removed, reads the plain source texts, and
 * checks that values which look like placeholders come through unchanged.
 */
#include "Interface/Panel/FooterAge.h"
#include "Interface/Panel/RowTexts.h"
#include "Interface/Settings/LearnedList.h"
#include "Interface/Settings/LinksRows.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Interface/Setup/SetupPages.h"
#include "Interface/Setup/SetupSummary.h"
#include "Interface/Toast/ToastTexts.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A translation that marks what it was handed: «the whole pattern», and for a plural the count
// it picks the form by ("#n"). A sentence built from pieces shows up as pieces, or unmarked.
class MarkingTranslator : public QTranslator {
public:
    // Installing needs a running application object. The destructor takes the translator out
    // again, so its marks cannot leak into the test that follows.
    MarkingTranslator() { QCoreApplication::installTranslator(this); }
    ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }

    // A QTranslator with no file loaded counts as empty; this one makes its texts up in
    // translate(), so it has to say otherwise.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        Q_UNUSED(disambiguation)
        contexts.insert(QString::fromUtf8(context));
        // Qt passes n as -1 when the call has no count, so only plurals get the "#". Qt puts the
        // number in for %n after this returns: "%n pages" with 3 leaves here as "«%n pages»#3" and
        // is shown as "«3 pages»#3".
        QString text = u'«' + QString::fromUtf8(source) + u'»';
        if (n >= 0)
            text += u'#' + QString::number(n);
        return text;
    }

    // Mutable because translate() is const. It gathers the context of every lookup, and the test
    // reads it once all the texts are made.
    mutable QSet<QString> contexts;
};

// The profiles "Work", "Home" and "Play" of one Chromium browser.
std::vector<ProfilePtr> threeProfiles() {
    BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    std::vector<Browser::ProfileFields> fields;
    // The loop variable is a QString rather than a bare literal, so that the path below can be
    // joined with "+".
    for (const QString name : {"Work", "Home", "Play"})
        fields.push_back({name, name, "", "", "/x/Chrome/" + name, {}, {}});
    browser->setProfiles(fields);
    return browser->profiles();
}

}

// Every sentence the C++ shows reaches the translation whole, values filled in after it, and a
// plural with its count.
TEST(TranslatedTexts, WholeSentencesAndCountsReachTheTranslation) {
    const std::vector<ProfilePtr> threeChrome = threeProfiles();
    // The first profile is "Work", the name the expected page detail starts with.
    const ProfilePtr chrome = threeChrome.front();
    LinksRows::DesktopRow app{"us.zoom.xos", "Zoom", {"zoom.us/j/…"}, {}, {"zoom.us"}, {}, false};
    LinksRows::DesktopRow pages{"us.zoom.xos", "Zoom", {}, {"a.io"}, {}, {"zoom.us/j/*"}, true};
    Page page;
    page.profile = chrome;
    page.host = "www.github.com";
    page.lastVisit = 0;
    page.visits = 0;
    page.addresses = 3;
    SetupSummary::Facts facts;
    facts.offers = {false, false, false};
    facts.extensionProfiles = threeChrome;
    // One of the three profiles has the extension, which gives "In 1 of 3 profiles"; the plural
    // goes by the total, hence "#3".
    facts.withExtension = {threeChrome[0]->key()};

    // Must stand before the table: the texts are made while the array is initialised, and without
    // the translator in place they would carry no marks.
    MarkingTranslator translator;
    const double day = 86400;
    const struct {
        QString shown;
        // Marks inside marks, as in "«Off · «Settings › General»»", mean a text translated by
        // itself and then filled into another. A singular such as "Found 1 profile" has no "#"
        // because it is a text of its own, asked for without a count. For 1e19 seconds the hours
        // stop at the largest 64-bit number divided by 3600, and the plural count at the largest
        // int, 2147483647.
        QString expected;
    } cases[] = {
        {ToastTexts::offer(true, "zoom.us", "Zoom").title, "«Opened in Zoom»"},
        {ToastTexts::offer(true, "zoom.us", "Zoom").line,
         "«zoom.us says its app opens links like this one, so it went straight to Zoom.»"},
        {ToastTexts::offer(false, "zoom.us", "Zoom").title, "«zoom.us opened Zoom»"},
        {ToastTexts::offer(false, "zoom.us", "Zoom").button, "«Open its links in Zoom»"},
        {ToastTexts::detail("", "Chrome", ToastTexts::SourceKind::app, "Slack").front().text, "«from Slack»"},
        {ToastTexts::undoLabel(Family::firefox), "«Other Profile»"},
        {LinksRows::listed({"a", "b", "c", "d"}), "«a and b (and 2 more)»#2"},
        {LinksRows::desc(app),
         "«Links like zoom.us/j/… open in Zoom.» «Links on zoom.us open in Zoom when the site "
         "says the app takes them.»"},
        {LinksRows::desc(pages),
         "«Its site says its app opens pages like zoom.us/j/*. Once one of them opens Zoom "
         "from your browser, links like it go straight to the app.»"},
        {LinksRows::allowedDesc(pages),
         "«Your browser opens it from a.io without asking. Once a page there opens "
         "Zoom again, its links can go straight to the app.»"},
        {LinksRows::extensionNote({chrome}),
         "«Links move only from a profile that has it. Chrome, Edge and Brave also "
         "offer it in their menu: click “New extension added”, then Enable.»"},
        {SetupPages::found(threeChrome, true), "«Found 3 profiles in Chrome»#3"},
        {SetupPages::found({chrome}, true), "«Found 1 profile in Chrome»"},
        {SetupPages::title(SetupPages::Page::addExtension, "Chrome"), "«The extension for Chrome»"},
        {SetupPages::subtitle(SetupPages::Page::permissions, "Found", "", false),
         "«Found. Each permission is asked only because the app needs it; you can change both later in Settings.»"},
        {SetupPages::subtitle(SetupPages::Page::done, "", "Ctrl+Space", true),
         "«Press Ctrl+Space from any app to open the panel. Links you click in other apps now go to the right "
         "profile.»"},
        {SetupSummary::rows(facts).at(2).label, "«Chrome extension»"},
        {SetupSummary::rows(facts).at(2).text, "«In 1 of 3 profiles»#3"},
        {SetupSummary::rows(facts).back().text, "«Off · «Settings › General»»"},
        {FooterAge::ago(0, 120), "«2 min ago»#2"},
        {FooterAge::ago(0, 1e19), "«2562047788015215 h ago»#2147483647"},
        {LearnedList::ago(0, 3 * day), "«3 days ago»#3"},
        {LearnedList::ago(0, 90 * day), "«3 months ago»#3"},
        {RowTexts::pageDetail(page, 0), "Work · Chrome · «bookmark» · github.com · «3 pages»#3"},
        {SettingsTabs::label("Privacy"), "«Privacy»"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, c.expected);
    // Each text is found under the name of the file that shows it.
    for (const char* context : {"ToastTexts", "LinksRows", "SetupPages", "SetupSummary", "FooterAge", "LearnedList",
                                "RowTexts", "SettingsTabs"})
        EXPECT_TRUE(translator.contexts.contains(context)) << context;
}

// A value that holds a placeholder is shown as it is: values are filled in once, after the
// translation.
TEST(TranslatedTexts, ValuesHoldingPlaceholdersStayAsTheyAre) {
    // Filling in one value at a time would fail here: with "%1 says … to %2.", the first step
    // gives "%2.io says … to %2.", and the second would then replace both and start the sentence
    // with "%1 App.io".
    EXPECT_EQ(ToastTexts::offer(true, "%2.io", "%1 App").line,
              "%2.io says its app opens links like this one, so it went straight to %1 App.");
    // Only the first two names are shown, so "%n" is merely counted, as the "1 more".
    EXPECT_EQ(LinksRows::listed({"%2", "%1", "%n"}), "%2 and %1 (and 1 more)");
    EXPECT_EQ(SetupPages::joined({"%2", "%1"}), "%2 and %1");
    EXPECT_EQ(SetupPages::subtitle(SetupPages::Page::done, "", "%1", true),
              "Press %1 from any app to open the panel. Links you click in other apps now go to the right profile.");
}
