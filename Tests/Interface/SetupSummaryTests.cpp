#include "Interface/Setup/SetupSummary.h"
#include "Interface/SetupPageFixture.h"

namespace {

// A summary row as its label, its text and whether a check mark stands before it.
struct Shown {
    QString label;
    QString text;
    bool ok;
    bool divider;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& row) {
    return out << row.label.toStdString() << " | " << row.text.toStdString() << (row.ok ? " ok" : "")
               << (row.divider ? " divider" : "");
}

}

class SetupSummaryTest : public SetupPageTest {
protected:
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

TEST_F(SetupSummaryTest, NothingGrantedGivesFourRows) {
    install({safariWith({"Personal"})});
    open("done");
    EXPECT_EQ(summary(),
              std::vector<Shown>({{"Read browser history", "Not yet · Settings › General", false, false},
                                  {"Default browser", "Not yet · Settings › Links", false, true},
                                  {"Accessibility", "Not available on Linux", false, true},
                                  {"Search pages you visited", "Off · Settings › General", false, true}}));
    // The page draws exactly these rows.
    std::vector<Row> drawn = rows("summary");
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].label, "Read browser history");
    EXPECT_FALSE(drawn[0].divider);
    EXPECT_TRUE(drawn[3].divider);
    EXPECT_TRUE(read("status Read browser history", "visible").toBool());

    // Granted while the page shows: done at the next re-check; page search on reads "On".
    system.diskAccess = true;
    tick();
    prefs->setPageSearch(true);
    const std::vector<Shown> after = summary();
    EXPECT_EQ(after.front(), Shown({"Read browser history", "Done", true, false}));
    EXPECT_EQ(after.back(), Shown({"Search pages you visited", "On", false, true}));
}

TEST_F(SetupSummaryTest, BrowserRowsFollowTheIndex) {
    const BrowserPtr edge = setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, {"Default"});
    const BrowserPtr chrome = chromeWith({"A", "B"});
    install({chrome, edge, safariWith({"Personal", "Work"})});
    open("done");
    // Neither runs: the browsers cannot be controlled, which this system cannot do anyway.
    std::vector<Shown> rows = summary();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[2], Shown({"Control Chrome", "Not available on Linux", false, true}));
    EXPECT_EQ(rows[4], Shown({"Chrome and Edge extension", "In 0 of 3 profiles", false, true}));
    EXPECT_EQ(rows[5], Shown({"Safari extension", "Not available on Linux", false, true}));

    system.extension = {chrome->profiles()[0]->key(), edge->profiles()[0]->key()};
    tick();
    EXPECT_EQ(summary()[4].text, "In 2 of 3 profiles");
    system.extension.insert(chrome->profiles()[1]->key());
    tick();
    EXPECT_EQ(summary()[4], Shown({"Chrome and Edge extension", "In every profile", true, true}));
}

TEST(SetupSummary, RowsForEachState) {
    SetupView::SummaryFacts facts;
    facts.diskAccess = true;
    facts.isDefault = true;
    facts.mayClick = true;
    facts.hasChromium = true;
    facts.mayScript = true;
    facts.offeredInSafari = true;
    facts.safariExtension = true;
    facts.safariBlocked = true;
    QStringList texts;
    for (const SetupView::SummaryRow& row : SetupView::summary(facts))
        texts << row.label + ": " + row.text;
    EXPECT_EQ(texts,
              QStringList({"Read browser history: Done", "Read Safari history: Not yet · Settings › General",
                           "Default browser: Done", "Control Chrome: Done", "Accessibility: Done",
                           "Safari extension: Done", "Search pages you visited: Off · Settings › General"}));
}
