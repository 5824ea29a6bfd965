/*
 * Checks the last page's summary at three depths: the rows SetupSummary builds from plain facts,
 * the rows the model hands on, and the rows the page draws. The window tests install an index,
 * open the page, then change the fake system and call tick() before reading again. The last test
 * needs no window and edits one Facts value between calls. Across them, a step the system does not
 * offer gets no row, whatever its state is.
 */
#include "Interface/Setup/SetupSummary.h"
#include "Interface/SetupPageFixture.h"

namespace {

// A summary row as its label, its text and whether a check mark stands before it.
struct Shown {
    // The defaulted comparison covers the divider as well, so one EXPECT_EQ on a vector checks the
    // rows, their order and their dividers together.
    QString label;
    QString text;
    bool ok;
    bool divider;
    bool operator==(const Shown&) const = default;
};

// GoogleTest uses this to print a row when a comparison fails; without it the message would show
// raw bytes. It sits in the same namespace as Shown so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Shown& row) {
    return out << row.label.toStdString() << " | " << row.text.toStdString() << (row.ok ? " ok" : "")
               << (row.divider ? " divider" : "");
}

}

class SetupSummaryTest : public SetupPageTest {
protected:
    // Reads the model, not the drawn items; rows("summary") gives those. Looking up a key that the
    // const map lacks yields an invalid QVariant, so a renamed key would show up here as an empty
    // text or false, not as an error.
    std::vector<Shown> summary() const {
        std::vector<Shown> result;
        for (const QVariant& each : window->model().summary()) {
            const QVariantMap row = each.toMap();
            result.push_back(
                {row["label"].toString(), row["text"].toString(), row["ok"].toBool(), row["divider"].toBool()});
        }
        return result;
    }
};

TEST_F(SetupSummaryTest, NothingGrantedGivesThreeRows) {
    // A single Safari profile and no Chromium browser leave the shortest summary: neither
    // extension row has a reason to appear.
    install({safariWith({"Personal"})});
    open("done");
    // Accessibility is no step anyone can take here: no row for it.
    EXPECT_EQ(summary(),
              std::vector<Shown>({{"Read browser history", "Not yet · Settings › General", false, false},
                                  {"Default browser", "Not yet · Settings › Links", false, true},
                                  {"Search pages you visited", "Off · Settings › General", false, true}}));
    // The page draws exactly these rows.
    std::vector<Row> drawn = rows("summary");
    // An assertion, not an expectation, since the lines below index into the vector.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].label, "Read browser history");
    EXPECT_FALSE(drawn[0].divider);
    EXPECT_TRUE(drawn[2].divider);
    EXPECT_TRUE(read("status Read browser history", "visible").toBool());

    // Granted while the page shows: done at the next re-check; page search on reads "On".
    system.diskAccess = true;
    tick();
    // No tick follows this call: page search is a preference of the app itself, so the next
    // summary() reads it directly, while disk access had to wait for a re-check.
    prefs->setPageSearch(true);
    const std::vector<Shown> after = summary();
    EXPECT_EQ(after.front(), Shown({"Read browser history", "Done", true, false}));
    EXPECT_EQ(after.back(), Shown({"Search pages you visited", "On", false, true}));
}

TEST_F(SetupSummaryTest, BrowserRowsFollowTheIndex) {
    const BrowserPtr edge = setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, {"Default"});
    // Kept in variables because the profile keys are needed below to say which profiles have the
    // extension.
    const BrowserPtr chrome = chromeWith({"A", "B"});
    install({chrome, edge, safariWith({"Personal", "Work"})});
    open("done");
    // Neither controlling the browsers nor Safari's extension is offered here: no rows for them.
    std::vector<Shown> rows = summary();
    ASSERT_EQ(rows.size(), 4u);
    // The total counts Chromium profiles alone: two in Chrome and one in Edge make 3, and Safari's
    // two are left out. The row comes third, after history and default browser.
    EXPECT_EQ(rows[2], Shown({"Chrome and Edge extension", "In 0 of 3 profiles", false, true}));

    // One key from each browser gives 2 of 3. Adding Chrome's second key completes the set, and
    // the text changes from a count to "In every profile" with the check mark on.
    system.extension = {chrome->profiles()[0]->key(), edge->profiles()[0]->key()};
    tick();
    EXPECT_EQ(summary()[2].text, "In 2 of 3 profiles");
    system.extension.insert(chrome->profiles()[1]->key());
    tick();
    EXPECT_EQ(summary()[2], Shown({"Chrome and Edge extension", "In every profile", true, true}));
}

TEST_F(SetupSummaryTest, ALinuxHomeWithChromiumAndFirefoxOffersOnlyWhatCanBeDone) {
    const BrowserPtr chromium =
        setupBrowser("Chromium", "org.chromium.Chromium", Family::chromium, {"Default", "Profile 1"});
    const BrowserPtr firefox = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"default-release"});
    // Chromium alone brings the extension page, which makes five pages. Firefox adds neither a
    // page nor a profile to the count, so the summary row says 0 of 2 and not 0 of 3.
    install({chromium, firefox});
    open("permissions");
    EXPECT_EQ(window->model().pages(), QStringList({"permissions", "addExtension", "pageSearch", "choices", "done"}));
    EXPECT_EQ(read("step", "text"), "Step 1 of 5");
    window.reset();   // before the preferences it reads are made again
    open("done");
    EXPECT_EQ(read("step", "text"), "Step 5 of 5");
    EXPECT_EQ(summary(),
              std::vector<Shown>({{"Read browser history", "Not yet · Settings › General", false, false},
                                  {"Default browser", "Not yet · Settings › Links", false, true},
                                  {"Chromium extension", "In 0 of 2 profiles", false, true},
                                  {"Search pages you visited", "Off · Settings › General", false, true}}));
    // The drawn rows are read here as well, because summary() would not reveal a text that the
    // page adds by itself.
    for (const Row& row : rows("summary"))
        EXPECT_FALSE(row.desc.contains("Not available")) << row.label.toStdString();
}

TEST(SetupSummary, RowsForEachState) {
    SetupSummary::Facts facts;
    facts.diskAccess = true;
    facts.isDefault = true;
    facts.mayClick = true;
    facts.hasChromium = true;
    facts.mayScript = true;
    facts.offeredInSafari = true;
    facts.safariExtension = true;
    facts.safariBlocked = true;
    // The lambda holds `facts` by reference, so each call reflects the edits made since the last
    // one. Disk access is granted and Safari blocked at once: general history then reads "Done"
    // while Safari's history keeps a row of its own.
    const auto texts = [&] {
        QStringList result;
        for (const SetupSummary::Row& row : SetupSummary::rows(facts))
            result << row.label + ": " + row.text;
        return result;
    };
    // Here: whatever the system reports, no row for a step it does not offer.
    EXPECT_EQ(texts(),
              QStringList({"Read browser history: Done", "Read Safari history: Not yet · Settings › General",
                           "Default browser: Done", "Search pages you visited: Off · Settings › General"}));
    // With the facts unchanged, turning on the three offers adds three rows between the default
    // browser and page search. This shows that the offers decide whether a row exists.
    facts.offers = {true, true, true};
    EXPECT_EQ(texts(),
              QStringList({"Read browser history: Done", "Read Safari history: Not yet · Settings › General",
                           "Default browser: Done", "Control Chrome: Done", "Accessibility: Done",
                           "Safari extension: Done", "Search pages you visited: Off · Settings › General"}));
    // Taking the grants away keeps the rows and changes their text to where the setting is found.
    // The facts decide the text, not the presence.
    facts.mayScript = false;
    facts.mayClick = false;
    facts.safariExtension = false;
    EXPECT_EQ(
        texts(),
        QStringList({"Read browser history: Done", "Read Safari history: Not yet · Settings › General",
                     "Default browser: Done", "Control Chrome: Not yet · Settings › Links",
                     "Accessibility: Not yet · Settings › Links", "Safari extension: Not yet · Settings › Extension",
                     "Search pages you visited: Off · Settings › General"}));
}
