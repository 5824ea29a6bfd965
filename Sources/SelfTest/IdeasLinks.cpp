#include "Links/BrevantoLink.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Shortcuts.h"

#include <QSet>

#include <algorithm>

namespace SelfTest {

namespace {

const QString issue = QStringLiteral("https://linear.app/acme/issue/ENG-7");

// Delivers an own-scheme link as the system does from another app (the made-up Slack process),
// until it went somewhere: a notice, a browser, the picker or the panel (shown counts the panel's
// showings); the last notice shown, if any. A text that does not parse reaches the store not at all.
std::optional<Choice> send(Ideas& ideas, const QString& text, const int& shown) {
    Store& store = ideas.store;
    ideas.toasts->clear();
    store.showHome();
    if (const auto link = BrevantoLink::parse(text)) {
        // The time and the count from before the link are what the wait compares with. shown is a
        // reference, so the condition sees the panel's signal raise it, while showings keeps the
        // old number.
        const std::optional<double> opened = openedAt(store);
        const int showings = shown;
        store.handle(*link, Store::ByProcess{slackProcess});
        waitUntil(
            [&] {
                // A parsed link that does nothing uses up the 3 s, which is how the checks for no
                // effect get their evidence.
                return !ideas.toasts->isEmpty() || openedAt(store) != opened || shown != showings
                    || std::holds_alternative<Modes::Pick>(store.mode());
            },
            3);
    }
    return ideas.toasts->isEmpty() ? std::nullopt : std::optional(ideas.toasts->last());
}

QString labelOf(const std::optional<Choice>& choice) {
    return choice && choice->profile ? choice->profile->label() : QStringLiteral("-");
}

// A lookup's answer: none yet, or a profile (null: no profile).
using Answer = std::optional<ProfilePtr>;

Answer find(Store& store, const QString& site) {
    // Held by a shared pointer because the callback may come after the 2 s are over, when a local
    // variable would be gone.
    auto box = std::make_shared<Answer>();
    store.profile(site, [box](const ProfilePtr& profile) { *box = profile; });
    waitUntil([&] { return box->has_value(); }, 2);
    // Empty means no answer in time; a null profile inside means the store answered that there is
    // none. Checks that compare with an Answer tell the two apart.
    return *box;
}

// For messages only: no answer and no profile both read nil here.
QString labelOf(const Answer& answer) {
    return optionalText(answer && *answer ? std::optional((*answer)->label()) : std::nullopt);
}

}

void ownLinkChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;
    const ProfilePtr& work = ideas.work;
    const ProfilePtr& personal = ideas.personal;

    auto shown = std::make_shared<int>(0);
    // Counts over the whole family. The expected totals are 0 after the first link, then 1 for the
    // picker, 2 for the search, 3 for the panel and 4 for the name that fits two profiles.
    const QMetaObject::Connection counting = QObject::connect(&store, &Store::showPanel, &store, [shown] { ++*shown; });
    // Emptied first, so that any entry found after the open link must have come from it.
    prefs.setLearned({});

    std::optional<Choice> got = send(ideas, BrevantoLink::open(issue, personal, false), *shown);
    check(QStringLiteral("brevanto://open with a profile opens the link there, with the notice"),
          got && got->profile == personal && store.lastOpened && store.lastOpened->choice.url == issue && *shown == 0,
          [&] {
              return labelOf(got) + QStringLiteral(", ")
                  + (store.lastOpened ? store.lastOpened->choice.url.value_or(QStringLiteral("-"))
                                      : QStringLiteral("-"));
          });

    check(QStringLiteral("…and teaches nothing: any app can send one"), prefs.learned().isEmpty(), [&] {
        QStringList sites;
        for (const Learned& pick : prefs.learned())
            sites.append(pick.site);
        return describe(sites);
    });

    got = send(ideas, QStringLiteral("brevanto://open?url=linear.app/acme&profile=work%20(acme)&private=1"), *shown);
    check(QStringLiteral("…a profile by its name, in a private window"),
          got && got->profile == work && store.lastOpened && store.lastOpened->choice.privately
              && store.lastOpened->choice.url == QStringLiteral("https://linear.app/acme"),
          [&] { return store.lastRoute().value_or(QStringLiteral("-")); });

    // firstPull can go in unescaped since it has no & or # that would cut the url value short.
    got = send(ideas, QStringLiteral("brevanto://open?url=") + firstPull, *shown);
    check(QStringLiteral("…without a profile it's routed like a clicked link"),
          got && got->profile == work && got->url == firstPull, [&] { return labelOf(got); });
    // The next link must leave this time as it is, and the window opened further down must change
    // it.
    const std::optional<double> t1 = openedAt(store);

    send(ideas, QStringLiteral("brevanto://open?url=https://linear.app/x&profile=Nobody"), *shown);
    // The picker holds the link, the panel was shown for it, and the time is still t1, so nothing
    // was opened on a guess.
    check(QStringLiteral("…a profile that isn't there asks in the picker"),
          store.mode() == Mode(Modes::Pick{QStringLiteral("https://linear.app/x")}) && *shown == 1
              && openedAt(store) == t1,
          [&] { return describe(store.mode()) + QStringLiteral(", shown ") + QString::number(*shown); });

    send(ideas, QStringLiteral("brevanto://search?q=github"), *shown);
    check(QStringLiteral("brevanto://search shows the panel with the results"),
          *shown == 2 && store.query() == u"github" && !store.choices().isEmpty()
              && store.choices().first().profile == work,
          [&] { return describe(store.mode()) + QStringLiteral(", ") + store.query(); });

    // send goes home before it hands the link over, so this also shows that the panel link leaves
    // the mode at home.
    send(ideas, QStringLiteral("brevanto://panel"), *shown);
    check(QStringLiteral("brevanto://panel shows the panel"), *shown == 3 && store.mode() == Mode(Modes::Home{}));

    // The browser in front of the slash settles which Personal is meant; with no url given, the
    // opening must carry none.
    got = send(ideas, QStringLiteral("brevanto://open?profile=chrome/personal"), *shown);
    check(QStringLiteral("brevanto://open with only a profile opens a window of it"),
          got && got->profile == personal && (!store.lastOpened || !store.lastOpened->choice.url)
              && openedAt(store) != t1);
    const std::optional<double> t2 = openedAt(store);

    send(ideas, QStringLiteral("brevanto://open?profile=Personal"), *shown);
    check(QStringLiteral("…a name that fits two profiles shows the panel instead of guessing"),
          *shown == 4 && openedAt(store) == t2);

    // The profile is a valid one, so only the file: address can be why nothing opens. Total and
    // time stay at 4 and t2.
    send(ideas, QStringLiteral("brevanto://open?url=file:///etc/hosts&profile=chrome/personal"), *shown);
    check(QStringLiteral("…and a link that isn't a web link does nothing"), *shown == 4 && openedAt(store) == t2);

    // The connection belongs to the store, not to this function, and would go on counting after
    // the family ends.
    QObject::disconnect(counting);
}

void shortcutChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;
    const ProfilePtr& work = ideas.work;

    // Without a rule in the way, the answer has to come from where the site is used.
    prefs.removeRule(githubSite);
    const std::optional<double> t3 = openedAt(store);
    const Answer bare = find(store, githubSite);
    const Answer link = find(store, QStringLiteral("https://github.com/acme/api"));
    check(QStringLiteral("“Find the profile for a site” gives the profile the site is used in, and opens nothing"),
          bare == Answer(work) && link == Answer(work) && openedAt(store) == t3,
          [&] { return labelOf(find(store, githubSite)); });

    // The rule names another profile than the one just found, so the answer shows which of the two
    // wins. It is removed again to leave the site without one.
    prefs.setRule(githubSite, *ideas.personal);
    check(QStringLiteral("…your rule for the site comes first"), find(store, githubSite) == Answer(ideas.personal));
    prefs.removeRule(githubSite);

    const QString unvisited = QStringLiteral("https://never-visited.example/");
    // The picker is opened only to learn which profile it puts first, the expected answer for a
    // site nobody visited. Its choices may come later than the mode, so both are awaited.
    store.pick(unvisited, nullptr, std::nullopt);
    waitUntil([&] { return store.mode() == Mode(Modes::Pick{unvisited}) && !store.choices().isEmpty(); }, 3);
    // Taken before showHome, which leaves the picker the choices belong to.
    const ProfilePtr first = store.choices().isEmpty() ? nullptr : store.choices().first().profile;
    store.showHome();
    bool ok = first != nullptr;
    if (first) {
        // The two texts that aren't sites must be answered with a null profile; a look-up that
        // never answers gives an empty Answer and fails.
        ok = find(store, QStringLiteral("never-visited.example")) == Answer(first)
            && find(store, QStringLiteral("not asite")) == Answer(ProfilePtr())
            && find(store, QString()) == Answer(ProfilePtr());
    }
    check(QStringLiteral("…a site no profile used gives the picker's first profile, and what isn't a site gives none"),
          ok, [&] {
              return labelOf(find(store, QStringLiteral("never-visited.example"))) + QStringLiteral(", picker: ")
                  + (first ? first->label() : QStringLiteral("-"));
          });

    // The list as a Shortcuts user picks from it, and each entry found again by its identifier.
    const std::vector<ProfilePtr> profiles = store.index() ? store.index()->profiles() : std::vector<ProfilePtr>();
    const std::vector<ProfileEntity> offered = ProfileQuery::suggestedEntities();
    QStringList ids;
    for (const ProfileEntity& entity : offered)
        ids.append(entity.id);
    // Asked for by the identifiers just offered, so the list and the look-up are tested against
    // each other as well as against the profiles.
    const QString problem = shortcutListProblem(offered, ProfileQuery::entities(ids), profiles);
    // ProfileQuery is given no store, so the check also makes sure that the current one is the
    // store whose profiles it is compared with.
    check(QStringLiteral("the Shortcuts profile list has every profile, each by its key"),
          Store::current().get() == &store && problem.isEmpty(),
          [&] { return Store::current().get() != &store ? QStringLiteral("another store is the live one") : problem; });
}

QString shortcutListProblem(const std::vector<ProfileEntity>& offered, const std::vector<ProfileEntity>& found,
                            const std::vector<ProfilePtr>& profiles) {
    // With no profiles the loop below would find nothing wrong, so an empty list is a problem of
    // its own.
    if (profiles.empty())
        return QStringLiteral("no profiles");
    QStringList problems;
    for (const ProfilePtr& profile : profiles) {
        const auto byKey = [&](const ProfileEntity& entity) { return entity.id == profile->key(); };
        const auto count = std::count_if(offered.begin(), offered.end(), byKey);
        // 0 means missing or listed under another identifier, 2 means listed twice. Only a profile
        // offered once is then looked for in found, so one fault isn't told twice.
        if (count != 1)
            problems.append(profile->label() + QStringLiteral(" offered ") + QString::number(count)
                            + QStringLiteral(" times by its key"));
        else if (std::count_if(found.begin(), found.end(), byKey) != 1)
            problems.append(profile->label() + QStringLiteral(" not found again by its key"));
    }
    // Catches entries that belong to no profile: with three profiles each offered once and one
    // stray entry, the loop is content but the text says 4 offered for 3.
    if (offered.size() != profiles.size())
        problems.append(QString::number(offered.size()) + QStringLiteral(" offered for ")
                        + QString::number(profiles.size()) + QStringLiteral(" profiles"));
    return problems.join(QStringLiteral("; "));
}

}
