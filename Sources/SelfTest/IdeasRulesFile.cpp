/*
 * Exports the run's rules to bytes and imports them into a second Prefs on a suite of its own,
 * which plays another computer. The same Prefs then takes the same bytes again, a file laid out
 * differently, and one that must be refused. Imports add up there, so each expected count depends
 * on those before it. The second suite's files are removed before it is opened and after it is
 * gone, and the run's own rule and picks are cleared at the end.
 */
#include "Base/Paths.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"

#include <QFile>

namespace SelfTest {

namespace {

// Another computer's preferences: a suite of their own beside the run's.
const QString otherSuite = QStringLiteral("com.quorvel.brevanto.selftest.other");

void removeOther() {
    // The temporary object serves only to tell the path and is gone before the files are removed.
    // Files that don't exist do no harm: QFile::remove just returns false.
    const QString path = UserDefaults(otherSuite, Paths::preferences()).path();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
}

// A rules file written on another system: its own spacing, lower-case names, a browser this
// machine lacks and an app rule by name only.
const QByteArray windowsFile =
    R"json({"format":"brevanto-rules","version":1,"from":"windows","exported":1,)json"
    "\n"
    R"json( "rules":[{"site":"linear.app","profile":{"browser":"chrome","name":"work (acme)"},"added":5},)json"
    "\n"
    R"json(          {"site":"fastmail.com","profile":{"browser":"Edge","name":"Old laptop"},"added":5}],)json"
    "\n"
    R"json( "appRules":[{"app":"Slack","profile":{"browser":"Chrome","name":"Personal","email":""},"added":6}],)json"
    R"json("learned":[]})json";

QString describe(const std::optional<RulesFile::Result>& result) {
    if (!result)
        return QStringLiteral("nil");
    // SelfTest::describe is written in full because the overload being defined here hides it from
    // a plain call.
    return QStringLiteral("Optional(Result(rules: %1, appRules: %2, picks: %3, missing: %4))")
        .arg(result->rules)
        .arg(result->appRules)
        .arg(result->picks)
        .arg(SelfTest::describe(result->missing));
}

// Turns a refusal into an empty result, so that the checks can test it like any other wrong
// answer. Other exceptions pass through.
std::optional<RulesFile::Result> import(Prefs& prefs, const QByteArray& bytes,
                                        const std::vector<ProfilePtr>& profiles) {
    try {
        return prefs.importRules(bytes, profiles);
    } catch (const RulesFile::Failure&) {
        return std::nullopt;
    }
}

}

void rulesFileChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;
    const ProfilePtr& work = ideas.work;

    store.showHome();
    // One list serves the export and the imports, so that a profile named in the file can be found
    // again. Without an index it is empty.
    const std::vector<ProfilePtr> profiles = store.index() ? store.index()->profiles() : std::vector<ProfilePtr>();
    // Cleared so that the file holds one site rule and one pick. App rules are not cleared:
    // setting the one for Slack replaces a rule already held for that app.
    prefs.setRules({});
    prefs.setRuleDates({});
    prefs.setLearned({});
    prefs.setRule(githubSite, *work);
    prefs.setAppRule(slack.app, slack.name, *ideas.personal);
    prefs.learn(QStringLiteral("nytimes.com"), mail.name, *ideas.client, 1.0, std::nullopt);
    const QByteArray bytes = prefs.rulesFile(profiles);
    const QString text = QString::fromUtf8(bytes);

    // The name is searched for with the spacing the exporter writes around the colon, so a change
    // of layout fails here too. The key may not occur anywhere; the id is sought with a closing
    // quote, so it counts only at the end of a quoted value.
    check(QStringLiteral("the rules file names profiles by browser, name and email, not by this Mac's folders"),
          text.contains(QStringLiteral(R"json("name" : "Work (Acme)")json")) && !text.contains(work->key())
              && !text.contains(work->id() + u'"'),
          [&] { return text; });

    // Files left by a run that stopped halfway would change the counts below.
    removeOther();
    {
        // The block ends this object's life before the files are removed.
        Prefs other(std::make_shared<UserDefaults>(otherSuite, Paths::preferences()));
        std::optional<RulesFile::Result> result = import(other, bytes, profiles);
        // Gathers just the profile keys, so app rules are compared by where they lead and not
        // field by field.
        const auto appProfiles = [&] {
            QStringList keys;
            for (const AppRule& rule : other.appRules())
                keys.append(rule.profile);
            return keys;
        };
        const auto pickProfiles = [&] {
            QStringList keys;
            for (const Learned& pick : other.learned())
                keys.append(pick.profile);
            return keys;
        };
        check(QStringLiteral("importing it on another computer brings the site rule, the app rule and the pick"),
              result == RulesFile::Result{1, 1, 1, {}} && other.rules() == prefs.rules()
                  && appProfiles() == QStringList{ideas.personal->key()}
                  && pickProfiles() == QStringList{ideas.client->key()},
              [&] { return describe(result); });

        // The picks count covers only new ones: the second import gives 0, and the list still
        // holds the 1 from the first.
        result = import(other, bytes, profiles);
        check(QStringLiteral("…and a second import counts no pick twice"),
              result && result->picks == 0 && other.learned().size() == 1);

        // "work (acme)" in lower case has to find Work (Acme), so one site rule is placed. The
        // Edge profile has no match: it is listed as missing and fastmail.com gets no rule. The
        // app rule carries only a name, yet must join the Slack rule from the first import, which
        // leaves 1 and not 2.
        result = import(other, windowsFile, profiles);
        check(QStringLiteral("a file from Windows matches profiles by browser and name, and says which it couldn't "
                             "place"),
              result && result->rules == 1 && other.rules().value(QStringLiteral("linear.app")) == work->key()
                  && result->missing == QStringList{QStringLiteral("Edge · Old laptop")}
                  && !other.rules().contains(QStringLiteral("fastmail.com")) && other.appRules().size() == 1
                  && other.appRules().first().matches(slack.app, slack.name),
              [&] { return describe(result); });

        bool refused = false;
        try {
            // Called directly because the helper above would hide the exception that is expected
            // here.
            other.importRules(QByteArrayLiteral(R"({"rules":[]})"), profiles);
        } catch (const RulesFile::Failure&) {
            refused = true;
        }
        check(QStringLiteral("a file that isn't a rules file is refused"), refused);
    }
    // Has to stay after the block, once nothing holds the second suite any more.
    removeOther();
    prefs.setLearned({});
    prefs.removeRule(githubSite);
}

}
