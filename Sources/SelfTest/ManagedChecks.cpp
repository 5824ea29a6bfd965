/*
 * Checks rules forced by an administrator's file and the notices shown when a launch goes another
 * way than asked. For the first, a property list is written beside the preferences and Prefs is
 * asked for the profile of each site in it. For the second, Simulation is told which outcome to
 * give, a link is opened, and the problem the store raises is examined. Both parts need the two
 * named profiles, and nothing is checked if either is absent.
 */
#include "Base/Paths.h"
#include "Links/Opener.h"
#include "Platform/Files.h"
#include "Platform/PropertyList.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QFile>

namespace SelfTest {
namespace {

// Writes the forced values as an administrator would: only the owner may change the file.
bool writeManaged(const QVariantMap& values) {
    const auto bytes = PropertyList::serialize(values, PropertyList::Format::xml);
    // writeWhole gives back something that tests true when it fails, hence the negation. Values
    // that can't be serialized end here before any file is touched.
    return bytes && !Files::writeWhole(managedFile(), *bytes, 0600);
}

}

// Writing, removing and the failure text all take the path from here, so they cannot drift apart.
QString managedFile() {
    return Paths::preferences() + u'/' + suite + QStringLiteral(".managed.plist");
}

void managedChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;
    const ProfilePtr work = named(store, QStringLiteral("Work (Acme)"));
    const ProfilePtr client = named(store, QStringLiteral("Client (Northwind)"));
    if (!work || !client)
        return;

    const QStringList sites{QStringLiteral("jira.acme.com"), QStringLiteral("northwind.com"), QStringLiteral("hey.com"),
                            QStringLiteral("x.com")};
    // One rule for each way to name a profile: an email domain, a name in other capitals and a
    // key. The last names an address no profile is expected to have, and must give none.
    const bool written = writeManaged({{QStringLiteral("managedRules"),
                                        QVariantMap{{sites[0], QStringLiteral("@acme.com")},
                                                    {sites[1], QStringLiteral("client (northwind)")},
                                                    {sites[2], work->key()},
                                                    {sites[3], QStringLiteral("someone@nowhere.example")}}}});
    QStringList answers;
    for (const QString& site : sites) {
        // The answer has two layers, an optional and the pointer inside it. Either may be empty,
        // and both cases read as "none".
        const auto profile = prefs.ruleProfile(site, store.profiles());
        answers.append(profile && *profile ? (*profile)->name() : QStringLiteral("none"));
    }
    // A file the run could not write says so: it is no fault of the rules.
    check(QStringLiteral("managed rules: by email domain, name and key"),
          written && answers == QStringList{work->name(), client->name(), work->name(), QStringLiteral("none")}, [&] {
              return written ? answers.join(QStringLiteral(", "))
                             : QStringLiteral("the administrator's file could not be written: ") + managedFile();
          });
    // Removed before the launches, so that the forced rules don't reach anything that follows.
    QFile::remove(managedFile());

    Choice launch = Choice::of(work, QStringLiteral("https://github.com/acme"), QString());
    // Each outcome is paired with words its notice must contain in bold: opening elsewhere speaks
    // of the last-used profile, a failure says it couldn't open.
    const QList<std::pair<Opener::Outcome, QString>> cases{
        {Opener::OpenedInstead{QStringLiteral("the profile no longer exists")}, QStringLiteral("last-used profile")},
        {Opener::Failed{QStringLiteral("Chrome quit right after starting")}, QStringLiteral("Couldn't open")}};
    for (const auto& [outcome, expected] : cases) {
        // The outcome is captured by copy, so the stored function doesn't depend on the list once
        // this function has returned.
        Simulation::setOpenOutcome([outcome](const Profile&, const std::optional<QString>&) { return outcome; });
        run.shownToasts->clear();
        // Without this, the wait below would end at once on the notice from the case before.
        store.setProblem(std::nullopt);
        store.openChoice(launch, false, false);
        waitUntil([&] { return store.problem().has_value(); }, 5);
        const std::optional<Problem>& problem = store.problem();
        // Both cases must offer a retry and name the profile that was asked for as the failed one,
        // even when another opened in its place.
        check(QStringLiteral("launch notice: ") + expected,
              problem && problem->bold.contains(expected) && problem->retry && store.failed() == work,
              [&] { return problem ? problem->bold + problem->text : QStringLiteral("no notice"); });
        audit(*run.panel, QStringLiteral("launch notice"));
    }
}

}
