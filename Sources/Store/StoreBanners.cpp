#include "Store/Store.h"

#include "Base/Text.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"

#include <algorithm>

namespace {

bool plainLess(const QString& a, const QString& b) {
    return Text::plainLess(a, b);
}

// The profiles sorted by label, in plain text order; equal labels keep the index's order.
std::vector<ProfilePtr> byLabel(std::vector<ProfilePtr> profiles) {
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ProfilePtr& a, const ProfilePtr& b) { return plainLess(a->label(), b->label()); });
    return profiles;
}

// A dismissed blocked or stale banner stays away while its lead reads the same.
bool shows(const std::optional<Problem>& banner, const std::optional<QString>& dismissed) {
    return banner && (!dismissed || *dismissed != banner->bold);
}

}

Problem Store::unreadableProblem(const Index& index) {
    QStringList labels;
    for (const auto& [profile, files] : index.unreadable())
        labels.append(profile->label());
    std::sort(labels.begin(), labels.end(), plainLess);
    Problem problem;
    problem.bold = tr("Couldn't read %1.").arg(labels.join(QStringLiteral(", ")));
    problem.text = tr(" Picks there are guesses.");
    problem.privacy = true;
    return problem;
}

std::optional<Problem> Store::staleProblem(const Index& index) {
    if (index.historyStopped().empty())
        return std::nullopt;
    // Taken in the index's order, so that equal labels keep an order that does not vary.
    std::vector<ProfilePtr> stopped;
    for (const ProfilePtr& profile : index.profiles()) {
        if (index.historyStopped().count(profile))
            stopped.push_back(profile);
    }
    stopped = byLabel(std::move(stopped));

    QStringList browsers;
    QStringList names;
    for (const ProfilePtr& profile : stopped) {
        if (!browsers.contains(profile->browser().name()))
            browsers.append(profile->browser().name());
        names.append(profile->name());
    }
    std::sort(browsers.begin(), browsers.end(), plainLess);
    const QString browserNames = browsers.join(QStringLiteral(" and "));

    Problem problem;
    problem.bold = tr("%1 stopped saving history for %2.").arg(browserNames, names.join(QStringLiteral(", ")));
    // Browsers here quit with keys of their own (Ctrl+Q, Ctrl+Shift+Q), so none is named.
    problem.text = tr(" Quit %1 and open it again. Meanwhile, picks there go by its open and recently closed tabs.")
                       .arg(browserNames);
    problem.stale = true;
    return problem;
}

std::optional<Problem> Store::banner(const std::optional<Problem>& current, const std::optional<Problem>& blocked,
                                     const std::optional<QString>& broken, const std::optional<Problem>& stale,
                                     const std::optional<QString>& dismissed) {
    // A banner of another kind (a failed open, a permission, the helper) is not a build's to replace.
    if (current && !current->privacy && !current->broken && !current->stale)
        return current;
    if (shows(blocked, dismissed))
        return blocked;
    if (broken) {
        Problem problem;
        problem.bold = *broken;
        problem.text = tr(" Links there may open in the wrong profile until this is fixed.");
        problem.broken = true;
        return problem;
    }
    if (shows(stale, dismissed))
        return stale;
    return std::nullopt;
}

void Store::dismissProblem() {
    if (problem_ && (problem_->privacy || problem_->stale))
        prefs_->d().set(PrefsKeys::blockedDismissed, problem_->bold);
    setProblem(std::nullopt);
}
