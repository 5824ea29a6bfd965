/*
 * Carries site rules, app rules and learned picks through a JSON file from one computer's
 * preferences to another's, and checks what arrives. Prefs::rulesFile gives the file's bytes,
 * RulesTransfer saves and reads files, and an entry names its profile by browser, profile name and
 * email, which the import matches against the receiving computer's profiles. A file is either
 * refused as a whole, with a message, or read entry by entry, with what can't be placed left out.
 * The tests therefore compare both the returned text, with its counts and missing profiles, and
 * the preferences afterwards.
 */
#include "Store/PrefsFixture.h"
#include "Store/PrefsKeys.h"
#include "Store/RulesTransfer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

// The refusals are compared as whole texts, so a change of wording has to be made here too. This
// one depends on the version number alone, even when the rest of the file has an unknown shape.
const QString newer = "That file is from a newer Brevanto. Update this one first.";
const QString notOurs = "That isn't a rules file from Brevanto.";

// Makes a browser from triples of profile id, profile name and email; the remaining profile fields
// stay empty. Family and path are the same for each browser made here, Firefox included, so the
// tests can tell browsers apart only by name, bundle identifier and profiles.
BrowserPtr browser(const QString& name, const QString& bundleID, const std::vector<std::array<QString, 3>>& fields) {
    const BrowserPtr made = Browser::make(name, bundleID, "", Family::chromium, "/x");
    std::vector<Browser::ProfileFields> list;
    for (const auto& [id, profileName, email] : fields)
        list.push_back(Browser::ProfileFields{id, profileName, email, {}, {}, {}, {}});
    made->setProfiles(std::move(list));
    return made;
}

// Flattens the profiles browser by browser, in list order. The tests pick profiles by index and
// rely on this: all(here) is Work, Personal, Default, and all(there) is Job, default. Adding a
// profile in the middle of a fixture list shifts those indexes.
std::vector<ProfilePtr> all(const std::vector<BrowserPtr>& browsers) {
    std::vector<ProfilePtr> out;
    for (const BrowserPtr& b : browsers) {
        for (const ProfilePtr& p : b->profiles())
            out.push_back(p);
    }
    return out;
}

// Each test gets its own fixture object, so both sets of browsers are built anew and no test sees
// another's changes to them.
class RulesFileTest : public PrefsTest {
protected:
    // This computer: Chrome with Work (an email) and Personal, Firefox with Default.
    std::vector<BrowserPtr> here{browser("Chrome", "com.google.Chrome",
                                         {{"Profile 1", "Work", "ann@corp.example"}, {"Default", "Personal", ""}}),
                                 browser("Firefox", "org.mozilla.firefox", {{"/p/abc.default", "Default", ""}})};
    // The other computer: Work under another directory name and renamed, no Personal, Firefox
    // under another folder.
    std::vector<BrowserPtr> there{browser("Chrome", "com.google.Chrome", {{"Profile 3", "Job", "Ann@Corp.Example"}}),
                                  browser("Firefox", "org.mozilla.firefox", {{"/q/xyz.default", "default", ""}})};

    // Only names a path and creates nothing, which the export target and the missing file need.
    // Some tests have a local variable called file that hides this method; those use write() for
    // their paths.
    QString file(const QString& name) const { return home.path() + "/" + name; }

    QString write(const QString& name, const QByteArray& bytes) const { return home.write(name, bytes); }
};

// The imported entries find their profiles in two ways. Work arrives at Job through the email,
// although directory, name and letter case of the address differ. Default has no email and arrives
// at Firefox's default by browser and name, ignoring case. Personal has neither, so its site rule,
// app rule and pick are skipped, and the three together name it once in the message. That leaves 2
// of 3 site rules, 1 of 2 app rules and 2 of 3 picks.
TEST_F(RulesFileTest, ExportThenImportOnAnotherComputerMatchesProfilesPortably) {
    const auto mine = all(here);
    Prefs source(defaults("one"));
    source.setRule("github.com", *mine[0]);
    source.setRule("example.org", *mine[1]);
    source.setRule("mozilla.org", *mine[2]);
    source.setRule("gone.example", *makeProfiles("com.other", {{"x", "X", ""}})[0]);   // no such profile: not exported
    source.setAppRule("com.example.chat", "Chat", *mine[0]);
    source.setAppRule("", "Notes", *mine[1]);
    source.learn("github.com", "Chat", *mine[0], 1, "https://github.com/acme/x");
    source.learn("example.org", std::nullopt, *mine[1], 1, std::nullopt);
    source.learn("mozilla.org", std::nullopt, *mine[2], -1, std::nullopt);

    const QString path = file("Brevanto rules.json");
    // The message shows the file's name without its folder.
    EXPECT_EQ(RulesTransfer::exportTo(source, mine, path),
              "Saved Brevanto rules.json. Import it in Brevanto on your other computer: Settings › Sites.");

    const auto theirs = all(there);
    Prefs target(defaults("two"));
    EXPECT_EQ(RulesTransfer::importFrom(target, theirs, path),
              "Imported 2 site rules, 1 app rule and 2 learned picks. Skipped what belongs to a profile this computer "
              "doesn't have: Chrome · Personal.");
    // The values are the receiving computer's own profile keys, not the keys of the exporting one.
    EXPECT_EQ(target.rules(), (TextMap{{"github.com", theirs[0]->key()}, {"mozilla.org", theirs[1]->key()}}));
    EXPECT_EQ(target.ruleDates(), (TimeMap{{"github.com", now}, {"mozilla.org", now}}));
    EXPECT_EQ(target.appRules(), (QList<AppRule>{{"com.example.chat", "Chat", theirs[0]->key(), now}}));
    // The weight keeps its sign, and the page address given to learn() is held only as "acme/x".
    EXPECT_EQ(target.learned(),
              (QList<Learned>{{"github.com", "Chat", theirs[0]->key(), 1, now, "acme/x"},
                              {"mozilla.org", std::nullopt, theirs[1]->key(), -1, now, std::nullopt}}));

    // The same file again adds no pick and leaves equal rules.
    const auto rulesBefore = target.rules();
    // The counts differ in meaning: site and app rules are counted when they are placed, even if
    // an equal rule was there, while a pick is counted only when it is new. Hence 2 and 1 again,
    // but 0.
    EXPECT_EQ(RulesTransfer::importFrom(target, theirs, path),
              "Imported 2 site rules, 1 app rule and 0 learned picks. Skipped what belongs to a profile this computer "
              "doesn't have: Chrome · Personal.");
    EXPECT_EQ(target.learned().size(), 2);
    EXPECT_EQ(target.appRules().size(), 1);
    EXPECT_EQ(target.rules(), rulesBefore);
}

TEST_F(RulesFileTest, TheWrittenFileIsOursAndLeavesOutUnknownProfiles) {
    Prefs prefs(defaults());
    prefs.setRule("github.com", *all(here)[0]);
    prefs.setAppRule("", "Notes", *all(here)[1]);

    // With no profiles given, neither rule can name its owner, so both are left out. The three
    // lists are still written, as empty arrays.
    const auto empty = QJsonDocument::fromJson(prefs.rulesFile({})).object();
    EXPECT_EQ(empty,
              (QJsonObject{{"format", "brevanto-rules"},
                           {"version", 1},
                           {"from", "mac"},
                           {"exported", now},
                           {"rules", QJsonArray()},
                           {"appRules", QJsonArray()},
                           {"learned", QJsonArray()}}));

    // The layout is checked on the raw bytes, since parsing drops blanks and indentation.
    const QByteArray bytes = prefs.rulesFile(all(here));
    EXPECT_TRUE(bytes.contains("\n    \"appRules\" : ["));   // indented, keys in order, a blank each side
    const auto object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object["rules"].toArray().first().toObject(),
              (QJsonObject{
                  {"site", "github.com"},
                  {"added", now},
                  {"profile", QJsonObject{{"browser", "Chrome"}, {"name", "Work"}, {"email", "ann@corp.example"}}}}));
    // An app rule without a bundle identifier leaves the member out instead of writing an empty
    // text.
    EXPECT_FALSE(object["appRules"].toArray().first().toObject().contains("mac"));
}

// The encoder puts a blank before the colon after a member's name. The profile name here holds the
// same sequence, a quote followed by a colon and a blank, twice: in JSON the first such quote has
// one backslash before it and the second has three. A plain replacement over the bytes would widen
// these too and change the name, which decoding again would reveal.
TEST(RulesFileLayout, OnlyMembersColonsAreWidenedNotThoseInsideTexts) {
    RulesFile file;
    file.rules = {RulesFile::Site{"x.example", RulesFile::Who{"Chrome", R"(a": "b\": c)", ""}, 1}};
    const QByteArray bytes = file.encode();
    EXPECT_TRUE(bytes.contains(R"("name" : "a\": \"b\\\": c")")) << bytes.toStdString();
    EXPECT_EQ(RulesFile::decode(bytes).rules, file.rules);
}

// The shared entry is valid and its profile exists in theirs, so each refusal comes from the one
// flaw its case adds. Where a good entry stands before a bad one, the good one must not be applied
// either: the file is checked in full before anything is stored.
TEST_F(RulesFileTest, RefusedFilesGiveTheirMessageAndChangeNothing) {
    const auto theirs = all(there);
    const QByteArray rule = R"({"site": "github.com", "added": 0, "profile": {"browser": "Chrome", "name": "Job"}})";
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"version 2", R"({"format": "brevanto-rules", "version": 2, "rules": [)" + rule + "]}", newer},
        {"version 2 of another shape", R"({"format": "brevanto-rules", "version": 7, "rules": {"x": 1}})", newer},
        {"not JSON", "site,profile\ngithub.com,Work\n", notOurs},
        {"no format", R"({"version": 1, "rules": [)" + rule + "]}", notOurs},
        {"another format", R"({"format": "other-rules", "version": 1})", notOurs},
        {"no version", R"({"format": "brevanto-rules"})", notOurs},
        {"a version that is no integer", R"({"format": "brevanto-rules", "version": 1.5})", notOurs},
        {"a top level that is a list", "[1, 2]", notOurs},
        {"an entry of the wrong type",
         R"({"format": "brevanto-rules", "version": 1, "rules": [)" + rule + R"(, {"site": 3}]})", notOurs},
        {"a missing date",
         R"({"format": "brevanto-rules", "version": 1, "appRules": [{"app": "Chat", "profile": {"browser": "Chrome", "name": "Job"}}]})",
         notOurs},
        {"a number too large for a double",
         R"({"format": "brevanto-rules", "version": 1, "rules": [{"site": "github.com", "added": 1e999, "profile": {"browser": "Chrome", "name": "Job"}}]})",
         notOurs},
        {"a profile without a name",
         R"({"format": "brevanto-rules", "version": 1, "rules": [{"site": "github.com", "added": 0, "profile": {"browser": "Chrome"}}]})",
         notOurs},
    };
    for (const auto& c : cases) {
        const QString path = write("rules.json", c.bytes);
        Prefs prefs(defaults());
        prefs.setRule("kept.example", *theirs[0]);
        // Taken after the rule is set, so the comparison covers every stored value and not just
        // the rules.
        const QVariantMap before = prefs.d().all();
        EXPECT_EQ(RulesTransfer::importFrom(prefs, theirs, path), c.message) << c.name;
        EXPECT_EQ(prefs.d().all(), before) << c.name;
        EXPECT_EQ(prefs.rules().size(), 1) << c.name;
    }
}

// The loop runs up to and including the cap, which makes one entry too many. The entries are valid
// and their profile exists, so only their number can cause the refusal; the list is not cut down
// to the cap.
TEST_F(RulesFileTest, ListsBeyondTheirCapsAreRefused) {
    QByteArray many = R"({"format": "brevanto-rules", "version": 1, "appRules": [)";
    for (qsizetype i = 0; i <= RulesFile::maxAppRules; ++i)
        many +=
            QByteArray(i ? "," : "") + R"({"app": "A", "added": 0, "profile": {"browser": "Chrome", "name": "Job"}})";
    many += "]}";
    Prefs prefs(defaults());
    EXPECT_EQ(RulesTransfer::importFrom(prefs, all(there), write("many.json", many)), notOurs);
    EXPECT_TRUE(prefs.appRules().isEmpty());
}

TEST_F(RulesFileTest, AMinimalFileImportsNothingAndUnplaceableEntriesAreSkipped) {
    Prefs prefs(defaults());
    const auto theirs = all(there);
    // Lists that are absent count as empty, and version 0 is accepted, whereas a file without a
    // version is refused.
    EXPECT_EQ(
        RulesTransfer::importFrom(prefs, theirs, write("a.json", R"({"format": "brevanto-rules", "version": 0})")),
        "Imported 0 site rules, 0 app rules and 0 learned picks.");

    prefs.setAppRule("com.example.notes", "Notes", *theirs[1]);
    // Two kinds of entry drop out. One with an unusable site or an empty app name goes without a
    // word in the message. One whose profile is missing is named, once per profile and in the
    // order met, so Safari · Home appears once for two entries. The site that remains is stored as
    // example.com, lower case and without its subdomain, and keeps the file's date 5.
    const QByteArray file = R"({"format": "brevanto-rules", "version": 1,
        "rules": [{"site": "not a site", "added": 1, "profile": {"browser": "Chrome", "name": "Job"}},
                  {"site": "Docs.Example.COM", "added": 5, "profile": {"browser": "Chrome", "name": "Job"}},
                  {"site": "a.example", "added": 1, "profile": {"browser": "Safari", "name": "Home"}},
                  {"site": "b.example", "added": 1, "profile": {"browser": "Edge", "name": "Work"}},
                  {"site": "c.example", "added": 1, "profile": {"browser": "Safari", "name": "Home"}}],
        "appRules": [{"app": "", "added": 1, "profile": {"browser": "Chrome", "name": "Job"}},
                     {"app": "NOTES", "added": 2, "profile": {"browser": "Chrome", "name": "Job"}}]})";
    const QString path = write("b.json", file);
    EXPECT_EQ(RulesTransfer::importFrom(prefs, theirs, path),
              "Imported 1 site rule, 1 app rule and 0 learned picks. Skipped what belongs to profiles this computer "
              "doesn't have: Safari · Home, Edge · Work.");
    EXPECT_EQ(prefs.rules(), (TextMap{{"example.com", theirs[0]->key()}}));
    EXPECT_EQ(prefs.ruleDates(), (TimeMap{{"example.com", 5}}));
    // Without a bundle identifier the rule replaces the one of the same name, whatever its own.
    EXPECT_EQ(prefs.appRules(), (QList<AppRule>{{"", "NOTES", theirs[0]->key(), 2}}));
}

// Replaced rules are removed and the imported one goes to the end of the list, so the order of the
// expected lists matters.
TEST_F(RulesFileTest, AnImportedAppRuleReplacesTheRulesOfItsApp) {
    const auto theirs = all(there);
    const QString job = theirs[0]->key();
    const QString other = theirs[1]->key();
    // Chosen so that identifier and name disagree: two rules are called Notes, one with an
    // identifier and one without. An entry with no identifier removes both; an entry with com.c
    // removes only the one without, because com.b marks a different app. In the last case the
    // first entry replaces com.a, and the second, with no identifier, then removes that new rule
    // by its name.
    const QList<AppRule> held = {{"com.a", "Chat", other, 1}, {"", "Notes", other, 2}, {"com.b", "Notes", other, 3}};
    const struct {
        const char* name;
        QByteArray entries;
        QList<AppRule> rules;
    } cases[] = {
        {"by identifier, whatever the name",
         R"({"app": "Other", "mac": "com.a", "added": 9, "profile": {"browser": "Chrome", "name": "Job"}})",
         {held[1], held[2], {"com.a", "Other", job, 9}}},
        {"by name, case ignored, without an identifier",
         R"({"app": "notes", "added": 9, "profile": {"browser": "Chrome", "name": "Job"}})",
         {held[0], {"", "notes", job, 9}}},
        {"by name only the rules that have no identifier",
         R"({"app": "NOTES", "mac": "com.c", "added": 9, "profile": {"browser": "Chrome", "name": "Job"}})",
         {held[0], held[2], {"com.c", "NOTES", job, 9}}},
        {"a later entry replaces an earlier one",
         R"({"app": "Chat", "mac": "com.a", "added": 8, "profile": {"browser": "Chrome", "name": "Job"}},
            {"app": "chat", "added": 9, "profile": {"browser": "Chrome", "name": "Job"}})",
         {held[1], held[2], {"", "chat", job, 9}}},
    };
    for (const auto& c : cases) {
        Prefs prefs(defaults());
        prefs.setAppRules(held);
        RulesTransfer::importFrom(
            prefs, theirs,
            write("apps.json", R"({"format": "brevanto-rules", "version": 1, "appRules": [)" + c.entries + "]}"));
        EXPECT_EQ(prefs.appRules(), c.rules) << c.name;
    }
}

// Fills the three lists exactly to their caps, which is still accepted, with profiles that are all
// missing.
TEST_F(RulesFileTest, AFileOfAHundredThousandMissingProfilesImportsQuicklyWithAShortSummary) {
    QByteArray file = R"({"format": "brevanto-rules", "version": 1, "rules": [)";
    const auto who = [](int i) { return R"({"browser": "Chrome", "name": "Gone )" + QByteArray::number(i) + R"("})"; };
    // Runs on through the three loops, so no name comes twice and the list of missing profiles
    // grows to its full 105000. The message names three of them and counts the other 104997.
    int next = 0;
    for (int i = 0; i < RulesFile::maxRules; ++i, ++next)
        file += QByteArray(i ? "," : "") + R"({"site": "a.example", "added": 1, "profile": )" + who(next) + "}";
    file += R"(], "appRules": [)";
    for (int i = 0; i < RulesFile::maxAppRules; ++i, ++next)
        file += QByteArray(i ? "," : "") + R"({"app": "A", "added": 1, "profile": )" + who(next) + "}";
    file += R"(], "learned": [)";
    for (int i = 0; i < RulesFile::maxPicks; ++i, ++next)
        file +=
            QByteArray(i ? "," : "") + R"({"site": "a.example", "weight": 1, "time": 1, "profile": )" + who(next) + "}";
    file += "]}";
    ASSERT_EQ(next, 105000);
    // Makes sure the file stays within the size limit, so that the import really works through the
    // entries.
    ASSERT_LE(file.size(), RulesFile::maxBytes);

    Prefs prefs(defaults());
    const QString path = write("many.json", file);
    const auto start = std::chrono::steady_clock::now();
    const QString summary = RulesTransfer::importFrom(prefs, all(there), path);
    // A watchdog only: a look-up that grows with the square of the entries takes minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(summary,
              "Imported 0 site rules, 0 app rules and 0 learned picks. Skipped what belongs to profiles this computer "
              "doesn't have: Chrome · Gone 0, Chrome · Gone 1, Chrome · Gone 2 and 104997 more.");
}

// The held picks have the even times 0 to 798 and the imported ones the odd times 1 to 399, so the
// two must be interleaved and not just joined. Of the 600 picks the oldest 100 go, times 0 to 99,
// and 500 stay. The message still says 200, although 50 of the imported picks are among those
// dropped.
TEST_F(RulesFileTest, ImportedPicksAreSortedByTimeAndKeepTheNewest500) {
    Prefs prefs(defaults());
    const auto theirs = all(there);
    QList<Learned> held;
    for (int i = 0; i < 400; ++i)
        held.append(Learned{"held.example", std::nullopt, theirs[0]->key(), 1, double(2 * i), std::nullopt});
    prefs.setLearned(held);
    QByteArray file = R"({"format": "brevanto-rules", "version": 1, "learned": [)";
    for (int i = 0; i < 200; ++i) {
        file += QByteArray(i ? "," : "") + R"({"site": "new.example", "weight": 1, "time": )"
            + QByteArray::number(2 * i + 1) + R"(, "profile": {"browser": "Firefox", "name": "Default"}})";
    }
    file += "]}";
    EXPECT_EQ(RulesTransfer::importFrom(prefs, theirs, write("p.json", file)),
              "Imported 0 site rules, 0 app rules and 200 learned picks.");
    ASSERT_EQ(prefs.learned().size(), Learned::keepAtMost);
    EXPECT_EQ(prefs.learned().front().time, 100);   // 0 to 99 went
    EXPECT_EQ(prefs.learned().back().time, 798);
    for (qsizetype i = 1; i < prefs.learned().size(); ++i)
        ASSERT_LT(prefs.learned()[i - 1].time, prefs.learned()[i].time);
}

// Inside the named browser an equal email is enough, whatever the profile name; a name also
// matches there, and an email may match in another browser. A name alone never crosses browsers:
// Office exists in Edge, but Chrome with Office and no email finds nothing. Case is ignored in
// browser, name and email.
TEST(RulesFileWho, MatchesByBrowserEmailAndName) {
    const auto profiles = all({browser("Chrome", "c", {{"1", "Work", "ann@corp.example"}, {"2", "Home", ""}}),
                               browser("Edge", "e", {{"3", "Office", "bob@corp.example"}, {"4", "Work", ""}})});
    const struct {
        RulesFile::Who who;
        int profile;   // -1: none
    } cases[] = {
        {{"chrome", "WORK", ""}, 0},
        {{"Chrome", "Other", "ANN@corp.example"}, 0},
        {{"Chrome", "Home", "nobody@x.example"}, 1},    // no such email in the browser: the name
        {{"Chrome", "Other", "bob@corp.example"}, 2},   // the email in another browser
        {{"Edge", "Work", ""}, 3},
        {{"Safari", "Work", ""}, -1},   // an empty email matches only by browser and name
        {{"Chrome", "Office", ""}, -1},
    };
    for (const auto& c : cases) {
        const ProfilePtr match = c.who.match(profiles);
        // Compares pointers, so the match has to be the very profile from the list, or null when
        // there is none.
        EXPECT_EQ(match, c.profile < 0 ? nullptr : profiles[c.profile]) << c.who.label().toStdString();
    }
}

// Each count picks singular or plural for itself, and 0 takes the plural. The second sentence
// appears only if something is missing, and says "a profile" for exactly one. Up to three missing
// profiles are all named; with five, three are named and "2 more" follows.
TEST(RulesFileSummary, CountsAndMissingProfiles) {
    const struct {
        RulesFile::Result result;
        const char* summary;
    } cases[] = {
        {{1, 1, 1, {}}, "Imported 1 site rule, 1 app rule and 1 learned pick."},
        {{2, 1, 0, {"Chrome · Work"}},
         "Imported 2 site rules, 1 app rule and 0 learned picks. Skipped what belongs to a profile this computer "
         "doesn't "
         "have: Chrome · Work."},
        {{0, 3, 12, {"Chrome · Work", "Edge · Home"}},
         "Imported 0 site rules, 3 app rules and 12 learned picks. Skipped what belongs to profiles this computer "
         "doesn't "
         "have: Chrome · Work, Edge · Home."},
        {{0, 0, 1, {"A · 1", "A · 2", "A · 3"}},
         "Imported 0 site rules, 0 app rules and 1 learned pick. Skipped what belongs to profiles this computer "
         "doesn't have: A · 1, A · 2, A · 3."},
        {{0, 0, 1, {"A · 1", "A · 2", "A · 3", "A · 4", "A · 5"}},
         "Imported 0 site rules, 0 app rules and 1 learned pick. Skipped what belongs to profiles this computer "
         "doesn't have: A · 1, A · 2, A · 3 and 2 more."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.summary(), c.summary);
}

// An empty optional means the user chose no file, and there is then nothing to report; a failure
// gives a text instead.
TEST_F(RulesFileTest, TransfersGoThroughTheDialogsAndReportFailures) {
    Prefs prefs(defaults());
    EXPECT_EQ(RulesTransfer::exportRules({}, prefs, {}), std::nullopt);   // no dialogs: cancelled
    EXPECT_EQ(RulesTransfer::importRules({}, prefs, {}), std::nullopt);

    QString proposed;
    const QString path = file("out.json");
    // The lambdas hold proposed and path by reference, so both must outlive the dialogs.
    const RulesTransfer::Dialogs chosen{[&](const QString& name) -> std::optional<QString> {
                                            proposed = name;
                                            return path;
                                        },
                                        [&]() -> std::optional<QString> { return path; }};
    // Even without profiles the export writes a valid file, which the import below reads back as
    // three zero counts. The message takes the chosen name, out.json, and not the proposed one.
    EXPECT_EQ(RulesTransfer::exportRules(chosen, prefs, {}),
              "Saved out.json. Import it in Brevanto on your other computer: Settings › Sites.");
    EXPECT_EQ(proposed, "Brevanto rules.json");
    EXPECT_EQ(RulesTransfer::importRules(chosen, prefs, {}), "Imported 0 site rules, 0 app rules and 0 learned picks.");
    const RulesTransfer::Dialogs cancelled{[](const QString&) { return std::optional<QString>(); },
                                           [] { return std::optional<QString>(); }};
    EXPECT_EQ(RulesTransfer::exportRules(cancelled, prefs, {}), std::nullopt);

    // Only the start is compared here, while the two read failures below have fixed texts.
    EXPECT_TRUE(
        RulesTransfer::exportTo(prefs, {}, file("no/such/folder/x.json")).startsWith("Couldn't save the file: "));
    EXPECT_EQ(RulesTransfer::importFrom(prefs, {}, file("missing.json")),
              "Couldn't read the file: there is no such file");
    EXPECT_EQ(RulesTransfer::importFrom(prefs, {}, home.makeFolder("folder.json")),
              "Couldn't read the file: it isn't a file");
}

}
