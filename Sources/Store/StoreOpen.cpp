/*
 * Opens a chosen profile, with or without a link, and reports how that went. openChoice first
 * records what the pick teaches, then adapts the link, and then switches to an open tab or starts
 * an open. The outcome of an open returns through the main queue to opened, which turns anything
 * but success into a Problem and shows the panel. The other functions word the reason for a choice
 * and describe the link in the picker.
 */
#include "Store/Store.h"

#include "Base/Sites.h"
#include "Diagnostics/Timing.h"
#include "Links/GoogleAccountLinks.h"
#include "Links/Opener.h"
#include "Platform/Clock.h"
#include "Platform/MainQueue.h"

namespace {

const QString separator = QStringLiteral(" · ");

}

// toast also tells who decided: false marks the user's own pick, which may set rules and teach,
// and true an open decided for the user. failed runs only on Opener::Failed, not when the link
// opened in another profile.
void Store::openChoice(const Choice& choice, bool toast, bool privately, std::function<void()> failed) {
    // The completion of the open sees the choice as finally opened.
    Choice copy = choice;
    const ProfilePtr profile = copy.profile;
    if (!profile)
        return;
    // Either the caller or the choice can ask for a private window, but Safari never gets one; its
    // pick then counts as an ordinary one below and can teach.
    copy.privately = (privately || choice.privately) && profile->browser().family() != Family::safari;
    setFailed(nullptr);
    // A problem that offers a retry concerns an earlier open, which this one replaces. Other
    // problems stay.
    if (problem_ && problem_->retry)
        setProblem(std::nullopt);
    const bool wantToast = toast && prefs_->showToast();
    // This points into mode_, so the mode must not change before its last use below.
    const auto* picking = std::get_if<Modes::Pick>(&mode_);
    // What the picker holds (its switch, an undone pick, a tab to close) belongs to its own link:
    // only the user's pick of that link uses it. An open decided meanwhile, of another link,
    // leaves it alone.
    const bool pickerPick = !toast && picking && choice.url && *choice.url == picking->url;

    if (pickerPick && alwaysUse_ && !copy.privately) {
        if (const auto site = pickSite())
            prefs_->setRule(*site, *profile);
    }

    // Only the user's own picks teach; what the system decided and announced does not.
    if (!toast && !copy.privately && !copy.page && copy.url) {
        // The original link is learned, before any account rewrite. The source app counts only
        // while the picker is up.
        if (const auto host = hostOf(*copy.url); host && !host->isEmpty())
            prefs_->learn(siteOfHost(*host), picking ? appSource() : std::nullopt, *profile, 1.0, copy.url);
    }

    if (pickerPick && undone) {
        // Copied first, because reset destroys the value that undone holds.
        const Undone was = *undone;
        undone.reset();
        if (picking->url == was.link && was.profile && was.profile != profile) {
            // Picking another profile after an undo moves the weight: the new profile gained 1.0
            // above, and the one taken back loses 1.0 here. Picking the same profile again takes
            // nothing back.
            prefs_->learn(was.site, was.source, *was.profile, -1.0, was.link);
            tookBack(was.link, was.profile);
        }
    }

    if (copy.url && profile->browser().family() == Family::chromium && !copy.privately) {
        // Everything from here on, including lastOpened and a retry, uses the account's link,
        // while rules and learning above have already used the original.
        const QString account = googleAccountLink(*copy.url, profile->googleEmail());
        if (account != *copy.url) {
            Choice rewritten;
            rewritten.profile = profile;
            rewritten.url = account;
            rewritten.status = copy.status;
            rewritten.reasons = copy.reasons;
            rewritten.page = copy.page;
            copy = rewritten;
        }
    }

    std::optional<PendingClose> closing;
    if (pickerPick && pendingClose) {
        // The comparison needs the picker's link, since copy.url may have been rewritten by now. A
        // pending close for another link is dropped without closing its tab.
        if (picking->url == pendingClose->link)
            closing = pendingClose;
        pendingClose.reset();
    }

    // Set before the outcome is known, so it also names an open that later fails.
    lastOpened = LastOpened{copy, Clock::now()};

    const QString link = copy.url ? shortForm(*copy.url) : QString();
    // switchToTab acts as well as answers, so it stands last and runs only when the other
    // conditions hold. A private open skips it, as it has to get a window of its own.
    if (prefs_->reuseTabs() && !copy.privately && copy.url && world_->switchToTab(*profile, *copy.url)) {
        setLastRoute(tr("%1 → %2 · already open").arg(link, profile->label()));
        if (wantToast) {
            Choice switched;
            switched.profile = profile;
            switched.status = tr("switched to the open tab");
            emit showToast(switched);
        }
    } else {
        const std::optional<double> start = Timing::on() ? std::optional(Clock::now()) : std::nullopt;
        // The callback holds the store weakly, so a pending open does not keep it alive, and it
        // moves to the main queue before touching it. failed runs ahead of opened, and even when
        // the store is gone.
        world_->open(profile, copy.url, copy.privately,
                     [weak = weak_from_this(), copy, failed, start](const Opener::Outcome& outcome) {
                         Timing::end(start, QStringLiteral("link handed to ") + copy.profile->label());
                         MainQueue::post([weak, copy, failed, outcome] {
                             if (failed && std::holds_alternative<Opener::Failed>(outcome))
                                 failed();
                             if (const auto store = weak.lock())
                                 store->opened(copy, outcome);
                         });
                     });
        if (copy.url && copy.privately) {
            setLastRoute(tr("%1 → %2 · private window").arg(link, profile->label()));
        } else if (copy.url) {
            const QString reason = why(copy);
            setLastRoute(reason.isEmpty() ? tr("%1 → %2").arg(link, profile->label())
                                          : tr("%1 → %2 · %3").arg(link, profile->label(), reason));
        }
        if (wantToast)
            emit showToast(copy);
    }

    if (closing)
        world_->closeTab(closing->bundleID, closing->tab);
}

QString Store::why(const Choice& choice) const {
    // A rule does not depend on history, so a choice made by one is not called a guess even when
    // the profile's history is unreadable.
    if (isGuess(choice.profile) && choice.status != tr("your rule"))
        return tr("A guess: this profile's history couldn't be read");
    QStringList parts;
    if (!choice.status.isEmpty())
        parts.append(choice.status);
    // Only the first two reasons are considered; an empty one is skipped, not replaced by the
    // third.
    for (const QString& reason : choice.reasons.mid(0, 2)) {
        if (!reason.isEmpty())
            parts.append(reason);
    }
    return parts.join(separator);
}

void Store::opened(const Choice& choice, const Opener::Outcome& outcome) {
    const ProfilePtr& profile = choice.profile;
    if (std::holds_alternative<Opener::Opened>(outcome) || !profile)
        return;
    Problem problem;
    if (const auto* failure = std::get_if<Opener::Failed>(&outcome)) {
        problem.bold = tr("Couldn't open %1").arg(profile->label());
        problem.text = tr(": %1. Try again or pick another profile.").arg(failure->reason);
    } else {
        // Opened and Failed are ruled out by now, so the outcome must hold OpenedInstead.
        const auto& instead = std::get<Opener::OpenedInstead>(outcome);
        problem.bold = tr("Opened in %1's last-used profile").arg(profile->browser().name());
        problem.text =
            tr(" instead of %1: %2. Try again or pick another profile.").arg(profile->name(), instead.reason);
        problem.helper = instead.reason == Opener::helperMissing;
    }
    // The choice is kept as finally opened, with its rewritten link and private flag, so a retry
    // repeats the same open.
    problem.retry = choice;
    problem.accessibility = profile->browser().family() == Family::safari && !Opener::mayClickMenus();
    setProblem(problem);
    setFailed(profile);
    setLastRoute(tr("didn't open in %1").arg(profile->label()));
    emit hideToast();
    // A browser or profile that is gone leaves the index with the next build.
    if (Opener::problem(*profile))
        refresh(0, Priority::userInitiated);
    emit showPanel();
}

void Store::tookBack(const QString& url, const ProfilePtr& profile) {
    if (profile)
        prefs_->tookBack(url, *profile);
}

// False as long as no index is installed, since nothing is known to be unreadable yet.
bool Store::isGuess(const ProfilePtr& profile) const {
    return index_ && profile && index_->unreadable().count(profile) > 0;
}

// The site comes from the link being picked, whichever row is selected, and is none outside the
// picker or for a link without a host.
std::optional<QString> Store::pickSite() const {
    const auto* picking = std::get_if<Modes::Pick>(&mode_);
    if (!picking)
        return std::nullopt;
    const auto host = hostOf(picking->url);
    if (!host || host->isEmpty())
        return std::nullopt;
    return siteOfHost(*host);
}

std::optional<QString> Store::pickTie() const {
    const auto site = pickSite();
    if (!site || choices_.size() < 2)
        return std::nullopt;
    const Choice& first = choices_[0];
    const Choice& second = choices_[1];
    // Only the first two rows count, and they must share a status that is not empty.
    if (second.status.isEmpty() || first.status != second.status || !first.profile || !second.profile)
        return std::nullopt;
    const QString one = first.profile->name();
    const QString other = second.profile->name();
    if (first.status == QStringLiteral("signed in"))
        return tr("A tie: you're signed in to %1 in %2 and %3, and use both about as often.").arg(*site, one, other);
    return tr("A tie: %1 is %2 in %3 and %4, and you use both about as often.").arg(*site, first.status, one, other);
}
