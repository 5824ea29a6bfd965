/*
 * Runs the two shortcut actions through the live store and looks up the profiles offered as their
 * parameters. Those profiles come from the store's index or, without one, from a browser
 * discovery, and leave here as ProfileEntity values that carry copied texts and the profile's key.
 * Opening a link builds a link of the program's own scheme, parses it back and hands the result to
 * the store. Finding a profile asks the store directly and answers through a callback. Both
 * actions throw before doing anything when no store is live.
 */
#include "Shell/Shortcuts.h"

#include "Base/Text.h"
#include "BrowserData/Discovery.h"
#include "Links/BrevantoLink.h"
#include "Platform/BuildInfo.h"
#include "Store/Store.h"

#include <QCoreApplication>

namespace {

// Holds the replacement discovery for the whole process; while it is empty, allProfiles() falls
// back to discoverBrowsers().
std::function<std::vector<BrowserPtr>()>& discovery() {
    static std::function<std::vector<BrowserPtr>()> discover;
    return discover;
}

// Keeps the order of the list and dereferences each pointer, so no entry may be null.
std::vector<ProfileEntity> entitiesOf(const std::vector<ProfilePtr>& profiles) {
    std::vector<ProfileEntity> entities;
    entities.reserve(profiles.size());
    for (const ProfilePtr& profile : profiles)
        entities.emplace_back(*profile);
    return entities;
}

// Every character but an ASCII letter or digit percent-encoded, so that the address comes back
// whole, query and fragment included, as the value of one query item.
QString encodedWhole(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // A plain char may be signed: without the cast a byte above 0x7F could turn negative and
        // index outside hex.
        const auto value = static_cast<unsigned char>(byte);
        if ((value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') || (value >= '0' && value <= '9')) {
            encoded += QChar(value);
        } else {
            // Works on UTF-8 bytes, so one character can give several groups: "&" (0x26) becomes
            // "%26", and "é" (0xC3 0xA9) becomes "%C3%A9".
            encoded += u'%';
            encoded += QChar(hex[value >> 4]);
            encoded += QChar(hex[value & 0xf]);
        }
    }
    return encoded;
}

}

const QString ProfileEntity::typeName = QStringLiteral("Browser Profile");
const QString OpenURLInProfile::title = QStringLiteral("Open URL in Profile");
const QString FindProfileForSite::title = QStringLiteral("Find the Profile for a Site");

// Copies the texts and keeps no pointer to the profile, so an entity may outlive it; the key in id
// is what finds the profile again.
ProfileEntity::ProfileEntity(const Profile& profile)
    : id(profile.key()), name(profile.name()), browser(profile.browser().name()), email(profile.email()) {
}

ProfileEntity::ProfileEntity(QString id_, QString name_, QString browser_, QString email_)
    : id(std::move(id_)), name(std::move(name_)), browser(std::move(browser_)), email(std::move(email_)) {
}

QString ProfileEntity::subtitle() const {
    return email.isEmpty() ? browser : browser + QStringLiteral(" · ") + email;
}

QString IntentFailure::text() const {
    if (const auto* notWeb = std::get_if<NotWeb>(&value))
        return QCoreApplication::translate("Shortcuts", "“%1” isn't a web link, so nothing was opened.")
            .arg(notWeb->text);
    return QCoreApplication::translate("Shortcuts", "Brevanto isn't ready yet. Open it once, then try again.");
}

std::vector<ProfilePtr> ProfileQuery::allProfiles() {
    // A store that has no index yet counts the same as no store: both go on to the discovery
    // below.
    if (const auto store = Store::current(); store && store->index())
        return store->index()->profiles();
    std::vector<ProfilePtr> profiles;
    const auto& discover = discovery();
    for (const BrowserPtr& browser : discover ? discover() : discoverBrowsers()) {
        // Held in a local so that begin and end come from the same list.
        const auto own = browser->profiles();
        profiles.insert(profiles.end(), own.begin(), own.end());
    }
    return profiles;
}

std::vector<ProfileEntity> ProfileQuery::entities(const QStringList& identifiers) {
    const std::vector<ProfilePtr> all = allProfiles();
    std::vector<ProfileEntity> found;
    // Unknown keys leave no gap and a repeated key gives a repeated entity, so callers must match
    // results by id, not by position.
    for (const QString& identifier : identifiers) {
        const auto at = std::find_if(all.begin(), all.end(),
                                     [&](const ProfilePtr& profile) { return profile->key() == identifier; });
        if (at != all.end())
            found.emplace_back(**at);
    }
    return found;
}

std::vector<ProfileEntity> ProfileQuery::entitiesMatching(const QString& matching) {
    const std::vector<ProfilePtr> all = allProfiles();
    // A text that names one profile gives that one alone, even when other profiles contain the
    // text too.
    if (const ProfilePtr named = profileNamed(matching, all))
        return {ProfileEntity(*named)};
    const QString lowered = Text::lower(matching);
    std::vector<ProfilePtr> found;
    for (const ProfilePtr& profile : all) {
        // Label and email are searched as one string, so the label "Work" with an email starting
        // "ann" is found by "work ann".
        if (Text::lower(profile->label() + u' ' + profile->email()).contains(lowered))
            found.push_back(profile);
    }
    return entitiesOf(found);
}

std::vector<ProfileEntity> ProfileQuery::suggestedEntities() {
    return entitiesOf(allProfiles());
}

void ProfileQuery::setDiscoveryForTesting(std::function<std::vector<BrowserPtr>()> discover) {
    discovery() = std::move(discover);
}

void OpenURLInProfile::perform() const {
    const auto store = Store::current();
    if (!store)
        throw IntentFailure(IntentFailure::NotRunning{});
    // Without the encoding, an "&" or "#" in the address would end the url item early and cut the
    // address short.
    const QString link = BrevantoLink::scheme.toString() + QStringLiteral("://open?url=") + encodedWhole(url);
    std::optional<BrevantoLink> parsed = BrevantoLink::parse(link);
    // Points into parsed, so the fields set below are part of what the store receives.
    auto* open = parsed ? std::get_if<BrevantoLink::Open>(&parsed->value) : nullptr;
    if (!open || !open->url)
        throw IntentFailure(IntentFailure::NotWeb{url});
    // Set on the parsed value and not written into the link, so a profile's key needs no encoding;
    // nullopt leaves the choice to the routing.
    open->profile = profile ? std::optional<QString>(profile->id) : std::nullopt;
    open->privately = privately;
    store->handle(*parsed, Store::ByUser{});
}

void FindProfileForSite::perform(std::function<void(const std::optional<ProfileEntity>& profile)> done) const {
    const auto store = Store::current();
    if (!store)
        throw IntentFailure(IntentFailure::NotRunning{});
    // The callback may run after this object is gone, so it captures done alone and nothing of the
    // object.
    store->profile(site, [done = std::move(done)](const ProfilePtr& profile) {
        done(profile ? std::optional<ProfileEntity>(ProfileEntity(*profile)) : std::nullopt);
    });
}

namespace BrevantoShortcuts {

std::vector<AppShortcut> appShortcuts() {
    const QString name = BuildInfo::name;
    return {
        {QStringLiteral("OpenURLInProfile"), QCoreApplication::translate("Shortcuts", "Open a link with %1").arg(name),
         OpenURLInProfile::title, QStringLiteral("link")},
        {QStringLiteral("FindProfileForSite"),
         QCoreApplication::translate("Shortcuts", "Find the profile for a site with %1").arg(name),
         FindProfileForSite::title, QStringLiteral("person.crop.circle.badge.questionmark")},
    };
}

}
