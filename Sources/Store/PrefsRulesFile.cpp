#include "Store/Prefs.h"

#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

ProfilePtr profileWithKey(const std::vector<ProfilePtr>& profiles, const QString& key) {
    for (const ProfilePtr& profile : profiles) {
        if (profile->key() == key)
            return profile;
    }
    return nullptr;
}

// Sorting with a time that is no number would break the order; such a pick goes first.
double sortTime(const Learned& pick) {
    return std::isnan(pick.time) ? -INFINITY : pick.time;
}

QByteArray pickKey(const QString& site, const QString& profile, double time) {
    const double plain = time + 0.0;   // −0 and +0 are the same time
    QByteArray key = site.toUtf8() + '\n' + profile.toUtf8() + '\n';
    key.append(reinterpret_cast<const char*>(&plain), sizeof plain);
    return key;
}

}

QByteArray Prefs::rulesFile(const std::vector<ProfilePtr>& profiles) const {
    RulesFile file;
    file.exported = Clock::now();
    QStringList sites = rules_.keys();
    std::sort(sites.begin(), sites.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    for (const QString& site : sites) {
        if (const ProfilePtr profile = profileWithKey(profiles, rules_.value(site)))
            file.rules.append({site, RulesFile::Who::of(*profile), ruleDates_.value(site, 0)});
    }
    for (const AppRule& rule : appRules_) {
        if (const ProfilePtr profile = profileWithKey(profiles, rule.profile)) {
            file.appRules.append({rule.name, rule.app.isEmpty() ? std::nullopt : std::optional(rule.app),
                                  RulesFile::Who::of(*profile), rule.time});
        }
    }
    for (const Learned& pick : learned_) {
        if (const ProfilePtr profile = profileWithKey(profiles, pick.profile))
            file.learned.append(
                {pick.site, pick.source, RulesFile::Who::of(*profile), pick.weight, pick.time, pick.path});
    }
    return file.encode();
}

RulesFile::Result Prefs::importRules(const QByteArray& data, const std::vector<ProfilePtr>& profiles) {
    // Read whole before anything is merged, so that a refused file changes nothing.
    const RulesFile file = RulesFile::decode(data);
    RulesFile::Result result;
    const auto found = [&](const RulesFile::Who& who) {
        const ProfilePtr profile = who.match(profiles);
        if (!profile && !result.missing.contains(who.label()))
            result.missing.append(who.label());
        return profile;
    };

    // A rule is never dated when the rules themselves are fixed by an administrator.
    if (!d().isForced(PrefsKeys::rules)) {
        TextMap rules = rules_;
        TimeMap dates = ruleDates_;
        for (const RulesFile::Site& entry : file.rules) {
            const auto site = ruleSite(entry.site);
            if (!site)
                continue;
            const ProfilePtr profile = found(entry.profile);
            if (!profile)
                continue;
            rules.insert(*site, profile->key());
            dates.insert(*site, entry.added);
            ++result.rules;
        }
        if (result.rules > 0) {
            setRules(rules);
            setRuleDates(dates);
        }
    }

    QList<AppRule> appRules = appRules_;
    for (const RulesFile::App& entry : file.appRules) {
        if (entry.app.isEmpty())
            continue;
        const ProfilePtr profile = found(entry.profile);
        if (!profile)
            continue;
        const QString app = entry.mac.value_or(QString());
        appRules.removeIf([&](const AppRule& rule) { return rule.matches(app, entry.app); });
        appRules.append(AppRule{app, entry.app, profile->key(), entry.added});
        ++result.appRules;
    }
    if (result.appRules > 0)
        setAppRules(appRules);

    QList<Learned> picks = learned_;
    QSet<QByteArray> held;
    for (const Learned& pick : picks)
        held.insert(pickKey(pick.site, pick.profile, pick.time));
    for (const RulesFile::Pick& entry : file.learned) {
        const ProfilePtr profile = found(entry.profile);
        if (!profile || entry.site.isEmpty())
            continue;
        const QByteArray key = pickKey(entry.site, profile->key(), entry.time);
        if (held.contains(key))
            continue;
        held.insert(key);
        picks.append(Learned{entry.site, entry.source, profile->key(), entry.weight, entry.time, entry.path});
        ++result.picks;
    }
    if (result.picks > 0) {
        std::stable_sort(picks.begin(), picks.end(),
                         [](const Learned& a, const Learned& b) { return sortTime(a) < sortTime(b); });
        if (picks.size() > Learned::keepAtMost)
            picks.remove(0, picks.size() - Learned::keepAtMost);
        setLearned(picks);
    }
    return result;
}
