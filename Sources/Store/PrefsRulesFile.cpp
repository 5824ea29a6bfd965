/*
 * Turns the stored rules and learned picks into a rules file, and merges such a file into them. On
 * the way out each profile key becomes a description of the profile, and entries whose profile is
 * not in the list are left out; on the way in RulesFile::Matches leads each description back to a
 * profile, whose key is stored. The three kinds are merged one after another on working copies,
 * and each is stored only if at least one of its entries was taken. Result counts the entries
 * taken and names the profiles that were not found.
 */
#include "Store/Prefs.h"

#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"

#include <QHash>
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

// The time goes in as its raw bytes, so two picks are the same only when their times are exactly
// equal, with no rounding through text.
QByteArray pickKey(const QString& site, const QString& profile, double time) {
    const double plain = time + 0.0;   // −0 and +0 are the same time
    QByteArray key = site.toUtf8() + '\n' + profile.toUtf8() + '\n';
    key.append(reinterpret_cast<const char*>(&plain), sizeof plain);
    return key;
}

// App rules that each new rule replaces the rules it matches in (AppRule::matches with the new
// rule's identifier and name), found by lookup: a file of thousands stays linear. Every list
// looked into is emptied, as all it holds match, so no rule is looked at more than twice.
class AppRuleMerge {
public:
    // The rules already held are only added, not passed through replace, so they do not displace
    // one another.
    explicit AppRuleMerge(const QList<AppRule>& rules) {
        for (const AppRule& rule : rules)
            add(rule);
    }

    // A rule with an identifier removes those with the same identifier, and those without one that
    // share its name. With "a.x"/"Notes" and ""/"notes" held, a new "a.x"/"Notes" removes both,
    // while a new "b.y"/"Notes" removes only the second. A new rule without an identifier removes
    // both, by name alone.
    void replace(const AppRule& rule) {
        const QString name = Text::lower(rule.name);
        if (!rule.app.isEmpty()) {
            remove(byApp_, rule.app);
        } else {
            remove(withAppByName_, name);
        }
        remove(withoutAppByName_, name);
        // Added last, as a rule put in the lists before the removals would mark itself gone.
        add(rule);
    }

    QList<AppRule> rules() const {
        QList<AppRule> kept;
        for (qsizetype i = 0; i < rules_.size(); ++i) {
            if (!gone_[i])
                kept.append(rules_[i]);
        }
        return kept;
    }

private:
    void add(const AppRule& rule) {
        // A rule's position is its number in the lookup lists. It stays valid because rules are
        // marked in gone_ and not taken out of rules_.
        const qsizetype at = rules_.size();
        rules_.append(rule);
        gone_.append(false);
        const QString name = Text::lower(rule.name);
        if (rule.app.isEmpty()) {
            withoutAppByName_[name].append(at);
        } else {
            byApp_[rule.app].append(at);
            withAppByName_[name].append(at);
        }
    }
    void remove(QHash<QString, QList<qsizetype>>& index, const QString& key) {
        const auto found = index.find(key);
        if (found == index.end())
            return;
        // A rule with an identifier stands in two lists, and only the one looked into is erased.
        // Its number may turn up again through the other, where marking it a second time changes
        // nothing.
        for (const qsizetype at : std::as_const(*found))
            gone_[at] = true;
        index.erase(found);
    }

    QList<AppRule> rules_;
    // Runs parallel to rules_, one flag for each rule; add must extend both together.
    QList<bool> gone_;
    QHash<QString, QList<qsizetype>> byApp_;              // rules with an identifier
    QHash<QString, QList<qsizetype>> withAppByName_;      // the same, by lower-case name
    QHash<QString, QList<qsizetype>> withoutAppByName_;   // rules without one, by lower-case name
};

}

QByteArray Prefs::rulesFile(const std::vector<ProfilePtr>& profiles) const {
    RulesFile file;
    file.exported = Clock::now();
    QStringList sites = rules_.keys();
    std::sort(sites.begin(), sites.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    for (const QString& site : sites) {
        // A rule with no recorded date is written with 0.
        if (const ProfilePtr profile = profileWithKey(profiles, rules_.value(site)))
            file.rules.append({site, RulesFile::Who::of(*profile), ruleDates_.value(site, 0)});
    }
    for (const AppRule& rule : appRules_) {
        if (const ProfilePtr profile = profileWithKey(profiles, rule.profile)) {
            // An empty identifier is written as absent, and importRules turns an absent one back
            // into an empty text.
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
    return importRules(file, RulesFile::Matches(file, profiles));
}

RulesFile::Result Prefs::importRules(const RulesFile& file, const RulesFile::Matches& matches) {
    RulesFile::Result result;
    QSet<QString> missing;
    // Used by all three merges, so a profile missing from several of them is reported once, in the
    // order of first appearance. Descriptions that differ only in their email share a label and
    // are listed as one.
    const auto found = [&](const RulesFile::Who& who) {
        const ProfilePtr profile = matches.of(who);
        if (!profile) {
            const QString label = who.label();
            if (!missing.contains(label)) {
                missing.insert(label);
                result.missing.append(label);
            }
        }
        return profile;
    };

    // A rule is never dated when the rules themselves are fixed by an administrator.
    if (!d().isForced(PrefsKeys::rules)) {
        TextMap rules = rules_;
        TimeMap dates = ruleDates_;
        for (const RulesFile::Site& entry : file.rules) {
            // The file's site takes the same path as typed text, so it is stored in the same form.
            // This comes before the profile is looked up, so an unusable site does not report its
            // profile as missing.
            const auto site = ruleSite(entry.site);
            if (!site)
                continue;
            const ProfilePtr profile = found(entry.profile);
            if (!profile)
                continue;
            // The file's rule replaces the one held for the site. If the file names a site twice
            // the later entry stays, though both are counted.
            rules.insert(*site, profile->key());
            dates.insert(*site, entry.added);
            ++result.rules;
        }
        if (result.rules > 0) {
            setRules(rules);
            setRuleDates(dates);
        }
    }

    AppRuleMerge appRules(appRules_);
    for (const RulesFile::App& entry : file.appRules) {
        if (entry.app.isEmpty())
            continue;
        const ProfilePtr profile = found(entry.profile);
        if (!profile)
            continue;
        appRules.replace(AppRule{entry.mac.value_or(QString()), entry.app, profile->key(), entry.added});
        ++result.appRules;
    }
    if (result.appRules > 0)
        setAppRules(appRules.rules());

    QList<Learned> picks = learned_;
    QSet<QByteArray> held;
    // Starts with the picks already held and grows with each one taken, so a pick repeated inside
    // the file is skipped as well.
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
        // Oldest first, because the trim below cuts from the front: with three picks too many, the
        // three oldest go. The sort is stable, so among equal times the picks already held stay
        // before the imported ones.
        std::stable_sort(picks.begin(), picks.end(),
                         [](const Learned& a, const Learned& b) { return sortTime(a) < sortTime(b); });
        if (picks.size() > Learned::keepAtMost)
            picks.remove(0, picks.size() - Learned::keepAtMost);
        setLearned(picks);
    }
    return result;
}
