#pragma once

#include "BrowserData/Profile.h"
#include "DesktopApps/AppLink.h"
#include "DesktopApps/SiteAssociation.h"
#include "Ranking/ProfileOrder.h"
#include "Ranking/Service.h"
#include "Ranking/TakenBack.h"
#include "Store/AppRule.h"
#include "Store/ColourMode.h"
#include "Store/HotKeys.h"
#include "Store/Learned.h"
#include "Store/LearnedSite.h"
#include "Store/RulesFile.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PrefsWrites;
class UserDefaults;

using TextMap = QMap<QString, QString>;
using TimeMap = QMap<QString, double>;
using TextSet = QSet<QString>;

// The preferences: every setting, rule and learned pick, each a member filled from its key in the
// user defaults when the object is made and written to its key again whenever it is set (also to
// an equal value), so the defaults always hold what the members hold. A stored value of the wrong
// type, or one that does not decode, reads as the member's default and stays untouched until the
// member is next set. A key an administrator forces reads as the forced value and setting its
// member changes nothing.
//
// Published members announce every assignment: willChange() first, then the member's signal with
// the new value (in place by then), then the key is written. Main thread only.
class Prefs : public QObject {
    Q_OBJECT
public:
    // The look the views draw with, resolved from the colour mode and the system's settings.
    struct Look {
        ColourMode colours = ColourMode::full;
        bool contrast = false;   // the system asks for more contrast
        bool solid = false;      // the system asks for less transparency
        bool operator==(const Look&) const = default;
    };

    // An app rule and the profile it names.
    struct AppRuleMatch {
        AppRule rule;
        ProfilePtr profile;
    };

    // Reads every member from the defaults and follows the system's display settings.
    explicit Prefs(std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);
    ~Prefs() override;

    UserDefaults& d() const { return *d_; }

    // From now on the members' keys are written in batches on a worker, at most a few times a
    // second (PrefsWrites), instead of as each is set; the application asks for it, so that no
    // answer waits for the disk. What waits is written when the application quits (SIGTERM
    // included), by flushWrites, and when this object goes. Reading the defaults themselves may
    // meanwhile give older values than the members hold.
    void writeInBatches();
    void flushWrites();

    const TextMap& rules() const { return rules_; }   // site → profile key
    void setRules(const TextMap& value);
    const TimeMap& ruleDates() const { return ruleDates_; }   // site → when its rule was added
    void setRuleDates(const TimeMap& value);
    const QList<AppRule>& appRules() const { return appRules_; }   // in the order made
    void setAppRules(const QList<AppRule>& value);
    bool hideFromSharing() const { return hideFromSharing_; }
    void setHideFromSharing(bool value);
    bool routingOff() const { return routingOff_; }
    void setRoutingOff(bool value);
    bool holdToAsk() const { return holdToAsk_; }
    void setHoldToAsk(bool value);
    const TextSet& hiddenProfiles() const { return hiddenProfiles_; }   // profile keys
    void setHiddenProfiles(const TextSet& value);
    const TextSet& desktopApps() const { return desktopApps_; }   // bundle identifiers switched on
    void setDesktopApps(const TextSet& value);
    const TextSet& desktopAppsOff() const { return desktopAppsOff_; }
    void setDesktopAppsOff(const TextSet& value);
    bool appLookups() const { return appLookups_; }
    void setAppLookups(bool value);
    const QList<AppLink>& appLinks() const { return appLinks_; }
    void setAppLinks(const QList<AppLink>& value);   // the newest appLinksAtMost are kept
    bool firstRunDone() const { return firstRunDone_; }
    void setFirstRunDone(bool value);
    const std::optional<QString>& setupPage() const { return setupPage_; }
    void setSetupPage(const std::optional<QString>& value);   // nothing removes the key
    quint32 hotKeyCode() const { return hotKeyCode_; }
    void setHotKeyCode(quint32 value);
    quint32 hotKeyMods() const { return hotKeyMods_; }
    void setHotKeyMods(quint32 value);
    const QString& hotKeyLabel() const { return hotKeyLabel_; }
    void setHotKeyLabel(const QString& value);
    quint32 undoKeyCode() const { return undoKeyCode_; }
    void setUndoKeyCode(quint32 value);
    quint32 undoKeyMods() const { return undoKeyMods_; }
    void setUndoKeyMods(quint32 value);
    const QString& undoKeyLabel() const { return undoKeyLabel_; }
    void setUndoKeyLabel(const QString& value);
    quint32 clipKeyCode() const { return clipKeyCode_; }
    void setClipKeyCode(quint32 value);
    quint32 clipKeyMods() const { return clipKeyMods_; }
    void setClipKeyMods(quint32 value);
    const QString& clipKeyLabel() const { return clipKeyLabel_; }
    void setClipKeyLabel(const QString& value);
    // One of the three shortcuts by its kind. Setting one publishes its code, mask and label in
    // that order (willChange once), then writes the three keys in one write, so no reader sees a
    // label that does not match its key. False, and nothing done, when any of them is forced.
    HotKeys::Shortcut shortcut(HotKeys::Kind kind) const;
    bool setShortcut(HotKeys::Kind kind, const HotKeys::Shortcut& value);
    ProfileOrder profileOrder() const { return profileOrder_; }
    void setProfileOrder(ProfileOrder value);
    ColourMode colourMode() const { return colourMode_; }
    void setColourMode(ColourMode value);        // then the look is worked out again
    const Look& look() const { return look_; }   // never stored
    bool reuseTabs() const { return reuseTabs_; }
    void setReuseTabs(bool value);
    bool cleanLinks() const { return cleanLinks_; }
    void setCleanLinks(bool value);   // turned on: the cleaning rules are refreshed on a worker
    bool expandShortLinks() const { return expandShortLinks_; }
    void setExpandShortLinks(bool value);   // turned on: the short-link hosts are refreshed on a worker
    bool browserLinks() const { return browserLinks_; }
    void setBrowserLinks(bool value);
    bool showToast() const { return showToast_; }
    void setShowToast(bool value);
    bool browserLinkNotices() const { return browserLinkNotices_; }
    void setBrowserLinkNotices(bool value);
    bool browserLinksFollowPath() const { return browserLinksFollowPath_; }
    void setBrowserLinksFollowPath(bool value);
    bool pageSearch() const { return pageSearch_; }
    void setPageSearch(bool value);
    bool spotlight() const { return spotlight_; }
    void setSpotlight(bool value);
    const QList<Learned>& learned() const { return learned_; }   // oldest first
    void setLearned(const QList<Learned>& value);

    // Not published; setting writes the key.
    const QList<TakenBack>& takenBack() const { return takenBack_; }
    void setTakenBack(const QList<TakenBack>& value);
    const TextMap& browserVersions() const { return browserVersions_; }   // bundle identifier → version
    void setBrowserVersions(const TextMap& value);

    // Records that the link was taken back from the profile; records older than 90 days go, and
    // only the newest 300 stay.
    void tookBack(const QString& link, const Profile& profile);

    // The apps about which the one-time notice was shown, read from the defaults at each call,
    // with those told while this object lives: a notice stays once even when nothing can be saved.
    TextSet desktopAppsTold() const;
    void setDesktopAppsTold(const TextSet& value);

    // When the user's pages on the host were last read for app links; nothing unless a number
    // is stored. Setting one keeps only the newest siteEntriesAtMost hosts.
    std::optional<double> appPageRead(const QString& host) const;
    void setAppPageRead(const QString& host, double at);

    // A site's association entries and when they were fetched; nothing unless both are stored
    // and readable. Setting one keeps only the newest siteEntriesAtMost sites.
    struct SiteApps {
        double at = 0;
        QList<SiteApp> apps;
    };
    std::optional<SiteApps> siteApps(const QString& site) const;
    void setSiteApps(const QString& site, const QList<SiteApp>& apps, double at);

    // Bounds no real use reaches, so that nothing stored grows without end; past one, what was
    // learned or fetched longest ago goes first.
    static constexpr qsizetype appLinksAtMost = 1000;
    static constexpr qsizetype siteEntriesAtMost = 1000;

    // Site rules: the site is used as given (callers pass a ruleSite, the store's site of a link
    // or a site from a rules file). Setting one renews its date. An empty site gets no rule.
    void setRule(const QString& site, const Profile& profile);
    void removeRule(const QString& site);

    // Replaces every rule for the same app by a new one at the end of the list.
    void setAppRule(const QString& app, const QString& name, const Profile& profile);
    // Removes every rule of the same identity.
    void removeAppRule(const AppRule& rule);
    // The first rule for the app and the first of the profiles it names; nothing when no rule
    // matches or the first one's profile is not among them (later rules are not tried).
    std::optional<AppRuleMatch> appRule(const std::optional<QString>& app, const std::optional<QString>& name,
                                        const std::vector<ProfilePtr>& profiles) const;

    // The site rules an administrator sets: site → profile description. Read afresh at each
    // call, so that a change counts with the next link; empty unless every value is a text.
    TextMap managedRules() const;

    // The profile a site goes to: an administrator's rule that names one of the profiles first,
    // then the user's rule; the first fitting profile of the list wins.
    std::optional<ProfilePtr> ruleProfile(const QString& site, const std::vector<ProfilePtr>& profiles) const;

    // Whether an administrator's description names the profile: "@domain" (an email ending so),
    // else a profile key, an email or a profile name; case and spaces around it ignored.
    static bool matches(const Profile& profile, const QString& value);

    // The site under which a rule the user typed is kept: the registrable site of a dotted name,
    // an address as it is; nothing for text that is no host with a ".".
    static std::optional<QString> ruleSite(const QString& text);

    // Learned picks. Every pick counts less with age: half after 60 days.

    // Appends a pick made now; the path is the link's learned path when a link is given. Only the
    // newest Learned::keepAtMost stay. Nothing is learned for an empty site.
    void learn(const QString& site, const std::optional<QString>& source, const Profile& profile, double weight,
               const std::optional<QString>& link);
    // Removes every pick of the site.
    void forget(const QString& site);
    // One summary per site, the most recently picked site first.
    QList<LearnedSite> learnedSites() const;

    // The factor (0.2 to 3.3) by which ranking multiplies the profile's score for the site, with
    // the reason to show: what the user picked or undid there (picks on the link's path weigh
    // more), and how often links from the source app went to this profile.
    Service::Learned learnedBoost(const Profile& profile, const QString& site, const std::optional<QString>& source,
                                  const std::optional<QString>& link) const;
    // The profile that clearly owns the part of the site the link points into: the one whose picks
    // on paths sharing a first segment with the link's sum to at least 0.5, alone at the top; it
    // must be among the given profiles.
    std::optional<ProfilePtr> pathPick(const QString& site, const QString& link,
                                       const std::vector<ProfilePtr>& among) const;

    // The rules file of the current rules and picks; those of profiles not given are left out.
    QByteArray rulesFile(const std::vector<ProfilePtr>& profiles) const;
    // Merges a rules file, matching its profiles among the given ones: site rules replace rules of
    // the same site, app rules those of the same app, picks are added unless one of the same site,
    // profile and time is there (keeping the newest Learned::keepAtMost). Entries that cannot be
    // placed (a pick without site among them) are skipped one by one. Throws RulesFile::Failure,
    // and then nothing has changed.
    RulesFile::Result importRules(const QByteArray& data, const std::vector<ProfilePtr>& profiles);
    // The same merge of a file decoded and matched already (off the main thread); the time it
    // takes grows in step with the file's entries.
    RulesFile::Result importRules(const RulesFile& file, const RulesFile::Matches& matches);

    // Tests record which list refresh was asked for instead of running it; empty restores the
    // worker threads.
    enum class ListRefresh { cleanRules, shortLinks };
    static void setListRefreshForTesting(std::function<void(ListRefresh)> start = {});

signals:
    void willChange();
    void rulesChanged(const TextMap& value);
    void ruleDatesChanged(const TimeMap& value);
    void appRulesChanged(const QList<AppRule>& value);
    void hideFromSharingChanged(bool value);
    void routingOffChanged(bool value);
    void holdToAskChanged(bool value);
    void hiddenProfilesChanged(const TextSet& value);
    void desktopAppsChanged(const TextSet& value);
    void desktopAppsOffChanged(const TextSet& value);
    void appLookupsChanged(bool value);
    void appLinksChanged(const QList<AppLink>& value);
    void firstRunDoneChanged(bool value);
    void hotKeyCodeChanged(quint32 value);
    void hotKeyModsChanged(quint32 value);
    void hotKeyLabelChanged(const QString& value);
    void undoKeyCodeChanged(quint32 value);
    void undoKeyModsChanged(quint32 value);
    void undoKeyLabelChanged(const QString& value);
    void clipKeyCodeChanged(quint32 value);
    void clipKeyModsChanged(quint32 value);
    void clipKeyLabelChanged(const QString& value);
    void profileOrderChanged(ProfileOrder value);
    void colourModeChanged(ColourMode value);
    void lookChanged(const Prefs::Look& value);
    void reuseTabsChanged(bool value);
    void cleanLinksChanged(bool value);
    void expandShortLinksChanged(bool value);
    void browserLinksChanged(bool value);
    void showToastChanged(bool value);
    void browserLinkNoticesChanged(bool value);
    void browserLinksFollowPathChanged(bool value);
    void pageSearchChanged(bool value);
    void spotlightChanged(bool value);
    void learnedChanged(const QList<Learned>& value);

private:
    // Publishes a new value: willChange, the value in place, its signal, then the stored form
    // written under the key (nothing removes the key). False, and nothing done, for a forced key.
    template <typename Value, typename Signal>
    bool publish(Value& member, const Value& value, Signal changed, const QString& key,
                 const std::optional<QVariant>& stored);
    bool writeKey(const QString& key, const std::optional<QVariant>& value);
    // Removes the oldest keys that begin with prefix beyond siteEntriesAtMost; a value without
    // a time counts as oldest.
    void keepNewest(const QString& prefix, const std::function<std::optional<double>(const QVariant&)>& timeOf);
    void showColours();

    std::shared_ptr<UserDefaults> d_;
    std::unique_ptr<PrefsWrites> batches_;   // none: each key written as it is set
    // The file could not be read when this object was made: its values are defaults, and
    // writing them would put them over what is stored, so nothing is written.
    bool unread_ = false;
    TextMap rules_;
    TimeMap ruleDates_;
    QList<AppRule> appRules_;
    bool hideFromSharing_;
    bool routingOff_;
    bool holdToAsk_;
    TextSet hiddenProfiles_;
    TextSet desktopApps_;
    TextSet desktopAppsOff_;
    bool appLookups_;
    QList<AppLink> appLinks_;
    bool firstRunDone_;
    std::optional<QString> setupPage_;
    quint32 hotKeyCode_;
    quint32 hotKeyMods_;
    QString hotKeyLabel_;
    quint32 undoKeyCode_;
    quint32 undoKeyMods_;
    QString undoKeyLabel_;
    quint32 clipKeyCode_;
    quint32 clipKeyMods_;
    QString clipKeyLabel_;
    ProfileOrder profileOrder_;
    ColourMode colourMode_;
    Look look_;
    QMetaObject::Connection displayOptions_;   // the system's display settings, followed
    bool reuseTabs_;
    bool cleanLinks_;
    bool expandShortLinks_;
    bool browserLinks_;
    bool showToast_;
    bool browserLinkNotices_;
    bool browserLinksFollowPath_;
    bool pageSearch_;
    bool spotlight_;
    QList<Learned> learned_;
    QList<TakenBack> takenBack_;
    TextMap browserVersions_;
    TextSet toldHere_;
};

inline size_t qHash(const Prefs::Look& look, size_t seed = 0) noexcept {
    return qHashMulti(seed, int(look.colours), look.contrast, look.solid);
}
