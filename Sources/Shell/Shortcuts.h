#pragma once

#include "BrowserData/Profile.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The two actions the program offers to the system's shortcuts: open a link in a chosen profile
// (or let the routing choose), and find the profile a site belongs to. They work through the one
// live store (Store::current()) on the main thread. There is no system framework for them here:
// they are plain operations with the texts and results the system would show.

// A browser profile as the shortcuts show it: titled by its name, with the browser's name (and
// " · " and the email, when there is one) as subtitle, and no image.
struct ProfileEntity {
    QString id;   // the profile's key
    QString name;
    QString browser;
    QString email;   // may be empty
    bool operator==(const ProfileEntity&) const = default;

    explicit ProfileEntity(const Profile& profile);
    ProfileEntity(QString id, QString name, QString browser, QString email);

    QString title() const { return name; }
    QString subtitle() const;

    static const QString typeName;   // "Browser Profile"
};

// What the actions fail with; text() is what the user sees.
struct IntentFailure : std::exception {
    struct NotWeb {
        QString text;
        bool operator==(const NotWeb&) const = default;
    };
    struct NotRunning {
        bool operator==(const NotRunning&) const = default;
    };
    std::variant<NotWeb, NotRunning> value;

    explicit IntentFailure(std::variant<NotWeb, NotRunning> failure) : value(std::move(failure)) {}
    QString text() const;
    const char* what() const noexcept override { return "the action failed"; }
};

// The list of profiles the shortcuts pick from: the current index's when the store has one,
// otherwise those of a fresh discovery (without reading any history), browser after browser.
class ProfileQuery {
public:
    static std::vector<ProfilePtr> allProfiles();
    // For each identifier, in order, the first profile with that key; unknown ones are dropped.
    static std::vector<ProfileEntity> entities(const QStringList& identifiers);
    // The one profile the text names, else every profile whose label, a space and email contain
    // the text, case aside.
    static std::vector<ProfileEntity> entitiesMatching(const QString& matching);
    static std::vector<ProfileEntity> suggestedEntities();

    // Tests replace the discovery used while there is no index; an empty one restores it.
    static void setDiscoveryForTesting(std::function<std::vector<BrowserPtr>()> discover = {});
};

// Opens url in profile (none: the routing chooses), in a private window when asked.
struct OpenURLInProfile {
    QString url;   // the address's absolute text, of any scheme
    std::optional<ProfileEntity> profile;
    bool privately = false;

    static const QString title;   // "Open URL in Profile"

    // Throws IntentFailure: NotRunning without a store, NotWeb for anything but a web link.
    void perform() const;
};

// The profile a site (or a link) would open in.
struct FindProfileForSite {
    QString site;

    static const QString title;   // "Find the Profile for a Site"

    // Throws IntentFailure::NotRunning without a store. Otherwise done runs once on the main
    // thread, at once or when the store has an index, with the profile or none.
    void perform(std::function<void(const std::optional<ProfileEntity>& profile)> done) const;
};

// How the system offers the two actions without a shortcut built first, in this order.
namespace BrevantoShortcuts {

struct AppShortcut {
    QString action;   // "OpenURLInProfile" or "FindProfileForSite"
    QString phrase;
    QString shortTitle;
    QString symbol;
    bool operator==(const AppShortcut&) const = default;
};

std::vector<AppShortcut> appShortcuts();

}
