/*
 * Checks which banner a rebuild chooses, then how the store reports an outdated browser extension.
 * The first part asks the static Store::banner about made-up problems, so the store's own problem
 * is not touched. The second part sets and clears that problem, and ends early when there is no
 * index or no profile of the Chromium family.
 */
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <algorithm>

namespace SelfTest {

void bannerChecks(Run& run) {
    Store& store = *run.store;

    Problem blocked;
    blocked.bold = QStringLiteral("Couldn't read Safari.");
    blocked.privacy = true;
    Problem couldNotOpen;
    couldNotOpen.bold = QStringLiteral("Couldn't open Work");
    // With no choice listed, neither problem has a retry, and the Try again check below has
    // nothing to find.
    if (!store.choices().isEmpty())
        couldNotOpen.retry = store.choices().first();

    // Only the banner already shown and the dismissed text vary; the blocked problem is on offer
    // in every call.
    const auto rebuilt = [&](const std::optional<Problem>& shown, const std::optional<QString>& dismissed) {
        return Store::banner(shown, blocked, std::nullopt, std::nullopt, dismissed);
    };
    const auto kept = rebuilt(couldNotOpen, std::nullopt);
    check(QStringLiteral("a rebuild keeps a Try again banner"), kept && kept->retry);
    const auto shown = rebuilt(std::nullopt, std::nullopt);
    check(QStringLiteral("a rebuild shows the blocked banner"), shown && shown->privacy);
    check(QStringLiteral("a closed blocked banner stays closed"),
          !rebuilt(std::nullopt, QStringLiteral("Couldn't read Safari.")));
    const auto another = rebuilt(std::nullopt, QStringLiteral("Couldn't read Firefox."));
    check(QStringLiteral("…until another profile is blocked"), another && another->privacy);

    if (!store.index())
        return;
    const auto& profiles = store.index()->profiles();
    const auto extension = std::find_if(profiles.begin(), profiles.end(), [](const ProfilePtr& profile) {
        return profile->browser().family() == Family::chromium;
    });
    if (extension == profiles.end())
        return;
    const QString minimum = QStringLiteral("0.1.6");
    store.setProblem(std::nullopt);
    // A version equal to the minimum is the boundary: 0.1.6 against 0.1.6 must raise nothing.
    store.extensionVersion(*extension, minimum, minimum);
    const bool currentQuiet = !store.problem();
    store.extensionVersion(*extension, QStringLiteral("0.0.1"), minimum);
    const QString notice = store.problem() ? store.problem()->bold + store.problem()->text : QString();
    // Cleared so that a problem seen after the second report of 0.0.1 comes from that report and
    // not from the first.
    store.setProblem(std::nullopt);
    store.extensionVersion(*extension, QStringLiteral("0.0.1"), minimum);
    check(QStringLiteral("an extension older than the app works with says how to update it, once; a current one "
                         "doesn't"),
          currentQuiet && notice.contains(QStringLiteral("hasn't updated the Brevanto extension"))
              && notice.contains(QStringLiteral("Update")) && !store.problem(),
          [&] { return notice; });
}

}
