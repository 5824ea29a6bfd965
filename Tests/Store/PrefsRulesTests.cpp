/*
 * Checks how rules for sites and apps are typed, matched, stored and ranked. The first tests call
 * the parsing and matching functions directly; the later ones drive Prefs over a suite in the
 * temporary home and reread what was written. A site lookup asks the administrator's managedRules
 * first and then the user's own rules, and both must lead to a profile in the list passed in. The
 * managed file's owner and mode decide whether it counts at all, so those tests rewrite the file
 * between lookups.
 */
#include "Store/PrefsFixture.h"

TEST(RuleSite, NormalisesTypedTextToASite) {
    const TestHome home;   // the seed copy of the public suffix list
    const struct {
        const char* text;
        const char* site;   // nullptr: no site
    } cases[] = {
        {"  GitHub.com/org/repo ", "github.com"},
        {"https://gist.github.com/someone/abc", "github.com"},
        {"news.bbc.co.uk", "bbc.co.uk"},
        {"\tdocs.example.com\n", "example.com"},
        {"192.168.1.10", "192.168.1.10"},
        {"http://10.0.0.1:8080/x", "10.0.0.1"},
        {"localhost", nullptr},
        {"http://localhost:3000", nullptr},
        {"git hub.com", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"someone@example.com", "example.com"},   // read as a user name before the host
        {"https://", nullptr},
    };
    for (const auto& c : cases) {
        const auto site = Prefs::ruleSite(c.text);
        // The failure message may read site without a check, because the streamed text is
        // evaluated only when EXPECT_FALSE fails, that is, when there is a site.
        if (c.site)
            EXPECT_EQ(site, QString(c.site)) << c.text;
        else
            EXPECT_FALSE(site) << c.text << " gave " << site->toStdString();
    }
}

TEST(ManagedDescription, NamesAProfileByDomainKeyEmailOrName) {
    // The profile with an email comes first here, so index 0 is Profile 1 and index 1 is Default.
    const auto p =
        makeProfiles("com.google.Chrome", {{"Profile 1", "Work", "Ann@Corp.Example"}, {"Default", "Me", ""}});
    const struct {
        const char* value;
        int profile;
        bool named;
    } cases[] = {
        {"@corp.example", 0, true},
        {" @CORP.example\t", 0, true},
        {"@example", 0, false},   // the "@" must be part of the ending
        {"corp.example", 0, false},
        {"ann@corp.example", 0, true},
        {"com.google.chrome|profile 1", 0, true},
        {"work", 0, true},
        {"Work\n", 0, false},   // line ends are not trimmed
        {"@corp.example", 1, false},
        {"", 1, false},   // an empty email names nothing
        {"me", 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Prefs::matches(*p[c.profile], c.value), c.named) << c.value << " / " << c.profile;
}

// The identity is the app's identifier, or the name in lower case when there is none, so rules
// known by name only are the same whatever their capitals.
TEST(AppRule, IdentityAndMatching) {
    const AppRule known{"com.example.Mail", "Mail", "k", 1};
    const AppRule nameOnly{"", "Mail App", "k", 1};
    EXPECT_EQ(known.id(), "com.example.Mail");
    EXPECT_EQ(nameOnly.id(), "mail app");
    EXPECT_EQ(nameOnly.id(), (AppRule{"", "MAIL app", "x", 2}.id()));

    // When rule and caller both have an identifier, it alone decides, and an equal name does not
    // help. If either side lacks one, the names are compared without regard to case. An empty
    // identifier counts as absent.
    const std::optional<QString> none;
    const struct {
        const AppRule* rule;
        std::optional<QString> app;
        std::optional<QString> name;
        bool matches;
    } cases[] = {
        {&known, "com.example.Mail", none, true},
        {&known, "com.example.mail", "Mail", false},   // identifiers are compared exactly
        {&known, "com.example.Other", "Mail", false},
        {&known, "", "mail", true},
        {&known, none, "MAIL", true},
        {&known, none, none, false},
        {&nameOnly, "com.example.Mail", "mail app", true},
        {&nameOnly, "com.example.Mail", none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule->matches(c.app, c.name), c.matches)
            << c.rule->name.toStdString() << " / " << c.app.value_or("-").toStdString() << " / "
            << c.name.value_or("-").toStdString();
}

// One bad entry refuses the whole list instead of being skipped: the first broken text holds a
// good second half but no "app" in its second entry. A rule without an identifier therefore stores
// an empty "app" rather than leaving it out.
TEST(AppRule, StoredFormKeepsEveryFieldAndRefusesBrokenLists) {
    const QList<AppRule> rules = {{"com.example.a", "A", "com.google.Chrome|Default", 1.25}, {"", "B", "k", 0}};
    EXPECT_EQ(AppRule::decodeList(AppRule::encodeList(rules)), rules);
    const char* broken[] = {
        R"([{"app":"a","name":"A","profile":"k","time":1},{"name":"B","profile":"k","time":1}])",
        R"([{"app":"a","name":"A","profile":"k","time":"1"}])",
        R"({"app":"a","name":"A","profile":"k","time":1})",
        "",
    };
    for (const char* bytes : broken)
        EXPECT_FALSE(AppRule::decodeList(bytes)) << bytes;
}

// Absent and empty are different here: the second pick has an empty path and must come back with
// it, while the first stores neither key.
TEST(Learned, StoredFormLeavesOutAbsentSourceAndPath) {
    const QList<Learned> picks = {{"a.com", std::nullopt, "k", 1, 2.5, std::nullopt},
                                  {"b.com", "Mail", "k", -1, 3, ""},
                                  {"c.com", "", "k", 0.5, 4, "org/repo"}};
    const QByteArray bytes = Learned::encodeList(picks);
    EXPECT_EQ(Learned::decodeList(bytes), picks);
    EXPECT_EQ(picks[0].encode().keys(), QStringList({"profile", "site", "time", "weight"}));
    // A null source or path reads as absent; a missing time or a text weight breaks the list.
    EXPECT_EQ(Learned::decodeList(R"([{"site":"a","profile":"k","weight":1,"time":2,"source":null}])"),
              (QList<Learned>{{"a", std::nullopt, "k", 1, 2, std::nullopt}}));
    EXPECT_FALSE(Learned::decodeList(R"([{"site":"a","profile":"k","weight":1}])"));
    EXPECT_FALSE(Learned::decodeList(R"([{"site":"a","profile":"k","weight":"1","time":2}])"));
    EXPECT_FALSE(Learned::decodeList(R"([{"site":"a","profile":"k","weight":1,"time":2,"path":3}])"));
}

// The rule and its date live in two maps under two keys, which must change together. The second
// setRule replaces both entries: the profile becomes Profile 1 and the date now + 60.
TEST_F(PrefsTest, SiteRulesKeepOneEntryAndRenewTheDate) {
    const auto p = makeProfiles("com.google.Chrome", {{"Default", "Me", ""}, {"Profile 1", "Work", ""}});
    Prefs prefs(defaults());
    prefs.setRule("a.com", *p[0]);
    {
        FixedClock later(now + 60);
        prefs.setRule("a.com", *p[1]);
    }
    EXPECT_EQ(prefs.rules(), (TextMap{{"a.com", "com.google.Chrome|Profile 1"}}));
    EXPECT_EQ(prefs.ruleDates(), (TimeMap{{"a.com", now + 60}}));

    const Prefs reread(defaults());
    EXPECT_EQ(reread.rules(), prefs.rules());
    EXPECT_EQ(reread.ruleDates(), prefs.ruleDates());

    prefs.removeRule("a.com");
    // Removing a site that has no rule does no harm.
    prefs.removeRule("never.com");
    EXPECT_TRUE(prefs.rules().isEmpty());
    EXPECT_TRUE(prefs.ruleDates().isEmpty());
    // After the last rule goes, an empty map is stored and the key stays.
    EXPECT_EQ(prefs.d().value("rules"), QVariant(QVariantMap()));
    EXPECT_EQ(prefs.d().value("ruleDates"), QVariant(QVariantMap()));
}

TEST_F(PrefsTest, AppRulesKeepOnePerAppAtTheEnd) {
    const auto p = makeProfiles("com.google.Chrome", {{"Default", "Me", ""}, {"Profile 1", "Work", ""}});
    Prefs prefs(defaults());
    // Known by name only, so a later rule for an app of that name can take its place.
    prefs.setAppRule("", "Slack", *p[0]);
    prefs.setAppRule("com.example.mail", "Mail", *p[0]);
    prefs.setAppRule("com.example.slack", "SLACK", *p[1]);   // replaces the rule known by name only
    prefs.setAppRule("com.example.other", "Mail", *p[1]);    // another app of the same name
    // The Slack rule moved behind Mail because a replaced rule is taken out and the new one
    // appended. Both Mail rules stay, since their identifiers differ.
    EXPECT_EQ(prefs.appRules(),
              (QList<AppRule>{{"com.example.mail", "Mail", "com.google.Chrome|Default", now},
                              {"com.example.slack", "SLACK", "com.google.Chrome|Profile 1", now},
                              {"com.example.other", "Mail", "com.google.Chrome|Profile 1", now}}));

    // By name alone, a rule that has an identifier is found.
    const auto found = prefs.appRule(std::nullopt, "slack", p);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rule.app, "com.example.slack");
    EXPECT_EQ(found->profile, p[1]);
    // The first matching rule decides, even when its profile is gone.
    EXPECT_FALSE(prefs.appRule("", "mail", {p[1]}));
    // The same lookup succeeds once the first rule's profile is among those passed in.
    EXPECT_EQ(prefs.appRule("", "mail", p)->profile, p[0]);
    EXPECT_FALSE(prefs.appRule("com.example.none", std::nullopt, p));

    prefs.setAppRules({{"", "Notes", "k", 1}, {"", "notes", "k", 2}, {"com.example.notes", "Notes", "k", 3}});
    // Removal goes by identity: NOTES becomes notes, which takes out both rules known by name
    // only. The rule with an identifier stays despite its equal name.
    prefs.removeAppRule({"", "NOTES", "x", 0});
    EXPECT_EQ(prefs.appRules(), (QList<AppRule>{{"com.example.notes", "Notes", "k", 3}}));
}

// A managed rule wins only when its description fits a profile in the list. "Nobody" fits none, so
// wiki.example falls back to the user's rule instead of giving nothing.
TEST_F(PrefsTest, AManagedRuleComesBeforeTheUsersOwn) {
    const auto p = makeProfiles("com.google.Chrome",
                                {{"Default", "Me", "me@home.example"},
                                 {"Profile 1", "Work", "ann@corp.example"},
                                 {"Profile 2", "Work 2", "bob@corp.example"}});
    Prefs prefs(defaults());
    prefs.setRule("corp.example", *p[0]);
    prefs.setRule("wiki.example", *p[0]);
    prefs.setRule("tools.example", *p[0]);
    writeManaged({{"managedRules",
                   QVariantMap{{"corp.example", "@corp.example"},
                               {"wiki.example", "Nobody"},
                               {"intranet.example", " com.google.chrome|profile 2 "}}}});

    const struct {
        const char* site;
        int profile;   // -1: none
    } cases[] = {
        {"corp.example", 1},       // two profiles fit: the first in the list wins
        {"wiki.example", 0},       // names no profile: the user's rule counts
        {"intranet.example", 2},   // no rule of the user's
        {"tools.example", 0},    {"none.example", -1},
    };
    for (const auto& c : cases) {
        const auto found = prefs.ruleProfile(c.site, p);
        if (c.profile < 0)
            EXPECT_FALSE(found) << c.site;
        else
            EXPECT_EQ(found, p[c.profile]) << c.site;
    }
    // The user's rule names a profile that is gone.
    EXPECT_FALSE(prefs.ruleProfile("tools.example", {p[1]}));

    // Read at every lookup: the administrator's change counts at once.
    writeManaged({});
    EXPECT_EQ(prefs.ruleProfile("corp.example", p), p[0]);
}

// Both outcomes are visible because the two sources disagree: the managed rule leads to p[1] and
// the user's own to p[0].
TEST_F(PrefsTest, ManagedRulesComeOnlyFromTheAdministratorsFile) {
    const auto p = makeProfiles("com.google.Chrome", {{"Default", "Me", ""}, {"Profile 1", "Work", ""}});
    // The same key written in the user's suite must be ignored, even though nothing is in the
    // administrator's file yet.
    const auto d = defaults();
    // The user's own defaults cannot make a rule managed.
    ASSERT_TRUE(d->set("managedRules", QVariantMap{{"a.com", "work"}}));
    Prefs prefs(d);
    prefs.setRule("a.com", *p[0]);
    EXPECT_EQ(prefs.ruleProfile("a.com", p), p[0]);

    const struct {
        const char* what;
        QVariantMap values;
        mode_t mode;
        uid_t owner;
        bool counts;
    } cases[] = {
        {"the administrator's file", {{"managedRules", QVariantMap{{"a.com", "work"}}}}, 0644, ::getuid(), true},
        {"writable by others", {{"managedRules", QVariantMap{{"a.com", "work"}}}}, 0646, ::getuid(), false},
        {"writable by the group", {{"managedRules", QVariantMap{{"a.com", "work"}}}}, 0664, ::getuid(), false},
        {"another owner", {{"managedRules", QVariantMap{{"a.com", "work"}}}}, 0644, ::getuid() + 1, false},
        {"one value not a text",
         {{"managedRules", QVariantMap{{"a.com", "work"}, {"b.com", qint64(1)}}}},
         0644,
         ::getuid(),
         false},
    };
    for (const auto& c : cases) {
        writeManaged(c.values, c.mode);
        // The file still belongs to the test's user; only the owner that is asked for changes.
        // This makes a mismatch without needing the right to change a file's owner.
        ManagedDefaults::setForTesting(managedPath(), c.owner);
        EXPECT_EQ(prefs.ruleProfile("a.com", p), c.counts ? p[1] : p[0]) << c.what;
    }

    // A link in the file's place is not the administrator's file.
    ManagedDefaults::setForTesting(home.path() + "/link.plist", ::getuid());
    ASSERT_EQ(::symlink(QFile::encodeName(managedPath()).constData(),
                        QFile::encodeName(home.path() + "/link.plist").constData()),
              0);
    writeManaged({{"managedRules", QVariantMap{{"a.com", "work"}}}});
    EXPECT_EQ(prefs.ruleProfile("a.com", p), p[0]);
}
