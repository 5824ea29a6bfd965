/*
 * Turns typed text into rules, routes links under them and checks which one decides: a site's own
 * rule first, then the rule for the source app, then the ranking. Rules are set and removed
 * between routings on one shared Prefs, so each step relies on the one before. A false return
 * means the setup could not go on; a failed expectation is reported through check and does not
 * change the result. The app rule for the work profile is still in force on return.
 */
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"

#include <cstdio>

namespace SelfTest {

bool ruleChecks(Ideas& ideas) {
    Prefs& prefs = ideas.prefs;
    const ProfilePtr& work = ideas.work;
    const ProfilePtr& personal = ideas.personal;

    // Scheme, www and path fall away here, as do the spaces and capitals in the next sample. A
    // subdomain can go too: docs.google.com/document/d/1 is kept under google.com.
    const std::optional<QString> www = Prefs::ruleSite(QStringLiteral("https://www.github.com/acme/api"));
    check(QStringLiteral("a typed site becomes the site a rule is kept under"),
          Prefs::ruleSite(QStringLiteral(" GitHub.com ")) == githubSite && www == githubSite
              && Prefs::ruleSite(QStringLiteral("docs.google.com/document/d/1")) == QStringLiteral("google.com"),
          [&] { return optionalText(www); });

    // The samples are an empty text, one with a space, a name without a dot and a script address.
    // A single accepted one makes the result false for good.
    bool none = true;
    for (const char* text : {"", "not asite", "github", "javascript:alert(1)"})
        none = none && !Prefs::ruleSite(QString::fromUtf8(text));
    check(QStringLiteral("…and what isn't a site doesn't"), none);

    // The baseline: with no rule the link goes to work. The next rules therefore name personal, so
    // that their effect can be told from the ranking.
    std::optional<Choice> got = ideas.route(firstPull);
    check(QStringLiteral("without a rule, the link goes by the ranking"), got && got->profile == work,
          [&] { return Ideas::nameOf(got); });

    const std::optional<QString> acme = Prefs::ruleSite(QStringLiteral("github.com/acme"));
    if (!acme) {
        std::fputs("The self-test found no site in \"github.com/acme\".\n", stderr);
        return false;
    }
    prefs.setRule(*acme, *personal);
    got = ideas.route(firstPull);
    check(QStringLiteral("a rule added by hand sends the site to its profile"),
          got && got->profile == personal && got->status == u"your rule",
          [&] { return Ideas::nameOf(got) + QStringLiteral(", ") + (got ? got->status : QString()); });

    // The site's rule has to go first, since it would win over the app rule set next.
    prefs.removeRule(githubSite);
    prefs.setAppRule(slack.app, slack.name, *personal);
    got = ideas.route(firstPull, slack);
    check(QStringLiteral("a rule for Slack sends its links to that profile"),
          got && got->profile == personal && got->status == u"your rule"
              && got->reasons == QStringList{QStringLiteral("always from Slack")},
          [&] { return Ideas::nameOf(got) + QStringLiteral(", ") + describe(got ? got->reasons : QStringList()); });

    // The link is the same and the Slack rule is still set, so only the other source app can send
    // it back to work.
    got = ideas.route(firstPull, mail);
    check(QStringLiteral("…links from another app go by the ranking"), got && got->profile == work);

    // The last argument marks the link as copied, which must set the app rule aside even though
    // Slack is still given as the source.
    got = ideas.route(firstPull, slack, true);
    check(QStringLiteral("…and so does a copied link"), got && got->profile == work);

    // With an empty app identifier the name alone decides. With one filled in, the identifier has
    // to agree, so an equal name is not enough for the second rule.
    const AppRule byName{QString(), QStringLiteral("Slack"), QString(), 0};
    const AppRule otherApp{QStringLiteral("com.other.slack"), QStringLiteral("Slack"), QString(), 0};
    check(QStringLiteral("…a rule carried over by name matches the app too"),
          byName.matches(slack.app, slack.name) && !otherApp.matches(slack.app, slack.name));

    // Both rules apply now, the site's to work and the app's to personal. The reason is checked
    // because the profile alone could not tell the site rule from the ranking, which also gives
    // work.
    prefs.setRule(githubSite, *work);
    got = ideas.route(firstPull, slack);
    check(QStringLiteral("a site's own rule comes before the app's"),
          got && got->reasons == QStringList{QStringLiteral("always ") + githubSite},
          [&] { return describe(got ? got->reasons : QStringList()); });

    prefs.removeRule(githubSite);
    prefs.setAppRule(slack.app, slack.name, *work);
    check(QStringLiteral("a second rule for the same app replaces the first"),
          prefs.appRules().size() == 1 && prefs.appRules().first().profile == work->key());

    const QStringList titles = menuTitles(prefs);
    check(QStringLiteral("the menu bar menu offers to turn routing off"),
          titles.contains(QStringLiteral("Turn Routing Off")) && titles.contains(QStringLiteral("Quit Brevanto")),
          [&] { return describe(menuTitles(prefs)); });
    return true;
}

}
