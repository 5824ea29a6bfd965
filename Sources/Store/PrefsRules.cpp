/*
 * Keeps the rules that tie a site or an app to a profile, and finds the profile a rule leads to.
 * The methods that change rules build new maps or lists from the members and hand them to
 * setRules, setRuleDates or setAppRules. Rules store a profile's key, so a lookup needs the
 * caller's list of profiles and gives nothing when the key is not in it. For a site, ruleProfile
 * tries the administrator's rules first, through managedRules and matches, and then the user's
 * own. Text that is to become a rule's site goes through ruleSite.
 */
#include "Store/Prefs.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"

namespace {

const std::optional<ProfilePtr> noProfile;

std::optional<ProfilePtr> profileWithKey(const std::vector<ProfilePtr>& profiles, const QString& key) {
    for (const ProfilePtr& profile : profiles) {
        if (profile->key() == key)
            return profile;
    }
    return std::nullopt;
}

}

void Prefs::setRule(const QString& site, const Profile& profile) {
    // A date is never kept for a rule that could not be set. An empty site is no site: a rule
    // there would answer for every link without a host.
    if (site.isEmpty() || d().isForced(PrefsKeys::rules))
        return;
    TextMap rules = rules_;
    rules.insert(site, profile.key());
    TimeMap dates = ruleDates_;
    dates.insert(site, Clock::now());
    setRules(rules);
    setRuleDates(dates);
}

void Prefs::removeRule(const QString& site) {
    TextMap rules = rules_;
    rules.remove(site);
    TimeMap dates = ruleDates_;
    dates.remove(site);
    setRules(rules);
    setRuleDates(dates);
}

// The rules that match this app and name are dropped and the new one goes to the end, so setting a
// rule again also moves it behind the others.
void Prefs::setAppRule(const QString& app, const QString& name, const Profile& profile) {
    QList<AppRule> rules;
    for (const AppRule& rule : appRules_) {
        if (!rule.matches(app, name))
            rules.append(rule);
    }
    rules.append(AppRule{app, name, profile.key(), Clock::now()});
    setAppRules(rules);
}

void Prefs::removeAppRule(const AppRule& rule) {
    // Rules are compared by id here and not with matches, so another rule that merely matches the
    // same app stays.
    const QString id = rule.id();
    QList<AppRule> rules;
    for (const AppRule& kept : appRules_) {
        if (kept.id() != id)
            rules.append(kept);
    }
    setAppRules(rules);
}

std::optional<Prefs::AppRuleMatch> Prefs::appRule(const std::optional<QString>& app, const std::optional<QString>& name,
                                                  const std::vector<ProfilePtr>& profiles) const {
    for (const AppRule& rule : appRules_) {
        if (!rule.matches(app, name))
            continue;
        const auto profile = profileWithKey(profiles, rule.profile);
        // The first matching rule decides alone: when its profile is not in the list the answer is
        // nothing, and later rules are not tried.
        if (!profile)
            return std::nullopt;
        return AppRuleMatch{rule, *profile};
    }
    return std::nullopt;
}

TextMap Prefs::managedRules() const {
    // Only the administrator's file is asked: the user's own defaults could call any rule managed.
    const auto managed = d().managedValue(PrefsKeys::managedRules);
    if (!managed || managed->typeId() != QMetaType::QVariantMap)
        return {};
    TextMap rules;
    const QVariantMap map = managed->toMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        // One entry that is not text discards the whole map, so the administrator's rules apply in
        // full or not at all.
        if (entry->typeId() != QMetaType::QString)
            return {};
        rules.insert(entry.key(), entry->toString());
    }
    return rules;
}

std::optional<ProfilePtr> Prefs::ruleProfile(const QString& site, const std::vector<ProfilePtr>& profiles) const {
    const TextMap managed = managedRules();
    if (const auto description = managed.constFind(site); description != managed.constEnd()) {
        for (const ProfilePtr& profile : profiles) {
            // Several profiles can fit one description, and the first in the list's order is
            // taken. When none fits, the search goes on to the user's own rule below.
            if (matches(*profile, *description))
                return profile;
        }
    }
    const auto rule = rules_.constFind(site);
    if (rule == rules_.constEnd())
        return noProfile;
    return profileWithKey(profiles, *rule);
}

bool Prefs::matches(const Profile& profile, const QString& value) {
    const QString wanted = Text::lower(Text::trimmedHorizontal(value));
    const QString email = Text::lower(profile.email());
    // A value that starts with "@" names an email domain. The sign is part of the comparison, so
    // "@corp" fits an email ending in "@corp" but not one ending in "@x.corp".
    if (wanted.startsWith(u'@'))
        return !email.isEmpty() && email.endsWith(wanted);
    return Text::lower(profile.key()) == wanted || (!email.isEmpty() && email == wanted)
        || Text::lower(profile.name()) == wanted;
}

std::optional<QString> Prefs::ruleSite(const QString& text) {
    const QString typed = Text::lower(Text::trimmed(text));
    if (typed.isEmpty() || typed.contains(u' '))
        return std::nullopt;
    // Text without a scheme gets one, so that hostOf is given a full link either way.
    const QString link = typed.contains(QStringLiteral("://")) ? typed : QStringLiteral("https://") + typed;
    const auto host = hostOf(link);
    if (!host)
        return std::nullopt;
    const QString site = siteOfHost(*host);
    if (!site.contains(u'.') || !isWebLink(QStringLiteral("https://") + site))
        return std::nullopt;
    return site;
}
