/*
 * Follows a copied link from the clipboard card through opening and picking to what is learned
 * from it, then checks how the link's path weighs in later picks. The store records the first pick
 * itself; the later ones are put straight into Prefs with chosen weights. Learned picks are
 * cleared at the start and the site is forgotten between the two parts, so counts begin from
 * nothing. The part about paths needs two indexed profiles and is left out otherwise.
 */
#include "Base/Sites.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <QLocale>
#include <algorithm>

#include <cmath>

namespace SelfTest {
namespace {

QString number(double value) {
    // The shortest text that reads back as the same double, so two factors that differ only
    // slightly still look different in a failure.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}

void learningChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;
    const QString github = siteOf(u"github.com");
    const QString copied = QStringLiteral("https://github.com/acme/api/pull/482");

    prefs.setLearned({});
    // Set before the home view is shown, so that the link is already there for its card.
    store.testClipboard = std::optional<QString>(copied);
    store.showHome();

    // Asked before anything is opened and kept for later: the copied link must open in this same
    // profile.
    const ProfilePtr predicted = store.predicted(copied);
    const ProfilePtr focused = store.focused();
    check(QStringLiteral("clipboard card starts on the predicted profile"), focused && focused == predicted,
          [&] { return focused ? focused->name() : QStringLiteral("-"); });

    // Emptied so that the last toast's profile can only come from the opening below.
    run.shownToasts->clear();
    store.openClipboard();
    check(QStringLiteral("a copied link's toast says it was copied"), store.routeCopied && !store.routeSource);

    // A file address is shortened to its last part, here mockup.html, while a web address is
    // shortened to its site.
    check(QStringLiteral("the last-link line names a file, not its path"),
          Store::shortForm(QStringLiteral("file:///Users/alex/Documents/site/docs/mockup.html")) == u"mockup.html"
              && Store::shortForm(QStringLiteral("https://github.com/a/b")) == github);

    const ProfilePtr lastShown = run.lastToastProfile();
    check(QStringLiteral("copied link opens at once"),
          std::holds_alternative<Modes::Home>(store.mode()) && lastShown == predicted, [&] {
              return describe(store.mode()) + QStringLiteral(", opened ")
                  + (lastShown ? lastShown->name() : QStringLiteral("nothing"));
          });

    // "clipboard" is given as the source here, but it is not an app: the pick learned from this
    // must have no source.
    store.pick(copied, nullptr, QStringLiteral("clipboard"));
    if (!store.choices().isEmpty())
        store.openChoice(store.choices().last(), false, false, {});
    // Held in a local because entry is an iterator into it and is used until the checks are done.
    const QList<LearnedSite> sites = prefs.learnedSites();
    const auto entry =
        std::find_if(sites.begin(), sites.end(), [&](const LearnedSite& each) { return each.site == github; });
    const std::optional<Learned> last =
        prefs.learned().isEmpty() ? std::nullopt : std::optional(prefs.learned().last());
    // With nothing learned, the test on the source passes by itself. The site's entry is what
    // proves the pick was recorded, and its first profile must count exactly 1.
    check(QStringLiteral("clipboard pick learned without a source app"),
          (!last || !last->source) && entry != sites.end() && !entry->picks.isEmpty()
              && entry->picks.first().picks == 1,
          [&] {
              return QStringLiteral("source ") + (last && last->source ? *last->source : QStringLiteral("nil"))
                  + QStringLiteral(", ")
                  + (entry != sites.end() ? QString::number(entry->picks.size()) + QStringLiteral(" profiles")
                                          : QStringLiteral("not listed"));
          });
    // The path is kept without its leading slash: the link to pull 482 gives acme/api/pull/482.
    check(QStringLiteral("a pick keeps the link's path"), last && last->path == u"acme/api/pull/482",
          [&] { return last && last->path ? *last->path : QStringLiteral("nil"); });

    prefs.forget(github);
    check(QStringLiteral("forget one site"),
          std::none_of(prefs.learned().begin(), prefs.learned().end(),
                       [&](const Learned& each) { return each.site == github; }));

    const std::vector<ProfilePtr> indexed = store.index() ? store.index()->profiles() : std::vector<ProfilePtr>();
    if (indexed.size() >= 2) {
        const ProfilePtr& a = indexed[0];
        const ProfilePtr& b = indexed[1];
        const auto link = [](const char* path) { return QStringLiteral("https://github.com") + QLatin1String(path); };
        // Profile a gets three picks under /mine and b one under /acme. For /acme/web, b must get
        // the higher factor despite 1 pick against 3, because only its pick shares the first part
        // of the path. The reason must name that part as well.
        for (int i = 0; i < 3; ++i)
            prefs.learn(github, std::nullopt, *a, 1, link("/mine/x"));
        prefs.learn(github, std::nullopt, *b, 1, link("/acme/api"));
        const Service::Learned boostA = prefs.learnedBoost(*a, github, std::nullopt, link("/acme/web"));
        const Service::Learned boostB = prefs.learnedBoost(*b, github, std::nullopt, link("/acme/web"));
        check(QStringLiteral("one pick on the org beats three on another org"),
              boostB.factor > boostA.factor
                  && boostB.reason == QStringLiteral("you picked it for ") + github + QStringLiteral("/acme"),
              [&] {
                  return number(boostA.factor) + QStringLiteral(" vs ") + number(boostB.factor) + QStringLiteral(", ")
                      + boostB.reason.value_or(QStringLiteral("nil"));
              });

        // A path owner is given only where a pick shares the first part: b for /acme/web, and
        // nothing for /other/x although the site has four picks.
        const auto owner = prefs.pathPick(github, link("/acme/web"), indexed);
        check(QStringLiteral("…and it is the path's pick"),
              owner && *owner == b && !prefs.pathPick(github, link("/other/x"), indexed));

        // A weight of -1 records an undo. For /qqq/z neither of b's entries shares the path, so +1
        // from /acme and -1 from /zzz cancel out and the factor must return to 1. The tolerance of
        // 0.01 allows for a sum that is not exact.
        prefs.learn(github, std::nullopt, *b, -1, link("/zzz/y"));
        const double mixed = prefs.learnedBoost(*b, github, std::nullopt, link("/qqq/z")).factor;
        check(QStringLiteral("a pick and an undo on other orgs count half each"), std::abs(mixed - 1) < 0.01,
              [&] { return number(mixed); });
        // Clears the made-up entries, which would otherwise sway later predictions for the site.
        prefs.forget(github);
    }

    store.showHome();
    store.testClipboard = std::optional<QString>();
}

}
