#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

// Whether a profile is signed in at a site; the raw value is the word the user sees.
enum class LoginStatus { signedIn, signedOut, signedInBefore };

QString rawValue(LoginStatus status);                              // "signed in", "signed out", "signed in before"
std::optional<LoginStatus> loginStatusFromRaw(QStringView text);   // exactly those texts

// A moment at which a profile signed in to a site.
struct SignInMoment {
    double time = 0;   // seconds since 1970
    QString site;      // as siteOf gives it
    bool operator==(const SignInMoment&) const = default;
};

// The sign-in moments in one profile's history (in hop order), then those of its passkey uses.
QList<SignInMoment> signInMoments(const Facts& facts);

// What every profile's cookies, history and browser signals say about being signed in, built
// once per index from the facts of all profiles. Which cookie names carry a site's session is
// learned across profiles: a name counts when it keeps appearing right after sign-ins and never
// otherwise. Only read after construction, so any thread may ask.
class Logins {
public:
    struct Evidence {
        std::optional<LoginStatus> status;   // none when nothing points either way
        QStringList reasons;                 // shown to the user unchanged
        bool operator==(const Evidence&) const = default;
    };

    using ProfileSet = std::unordered_set<ProfilePtr>;

    // now is the build moment: cookies that expire at or before it are gone.
    Logins(const std::unordered_map<ProfilePtr, FactsPtr>& facts, double now);

    using Moments = std::unordered_map<ProfilePtr, QList<SignInMoment>>;
    // The same, with each profile's signInMoments already worked out (the index build does so
    // in parallel); a profile missing from moments has none.
    Logins(const std::unordered_map<ProfilePtr, FactsPtr>& facts, double now, const Moments& moments);

    // The verdict for one profile at one site, with the reasons for it.
    Evidence evidence(const ProfilePtr& profile, const QString& site) const;

    // Each profile's unexpired cookies by site, each list in the order the profile stores them.
    const std::unordered_map<ProfilePtr, QHash<QString, QList<Cookie>>>& jars() const { return jars_; }
    // The session cookie names of each site; sites without any are absent.
    const QHash<QString, QSet<QString>>& sessionNames() const { return sessionNames_; }
    const std::unordered_map<ProfilePtr, QHash<QString, QSet<QString>>>& browserSignins() const {
        return browserSignins_;
    }
    // The sites at which each profile has signed in at least once.
    const std::unordered_map<ProfilePtr, QSet<QString>>& signedInAt() const { return signedInAt_; }
    // Site → name → the profiles in which the name was seen right after a sign-in, whether or
    // not the name went on to be confirmed.
    const QHash<QString, QHash<QString, ProfileSet>>& learnedIn() const { return learnedIn_; }

    Logins(const Logins&) = delete;
    Logins& operator=(const Logins&) = delete;
    Logins(Logins&&) = default;
    Logins& operator=(Logins&&) = default;

private:
    std::unordered_map<ProfilePtr, QHash<QString, QList<Cookie>>> jars_;
    QHash<QString, QSet<QString>> sessionNames_;
    std::unordered_map<ProfilePtr, QHash<QString, QSet<QString>>> browserSignins_;
    std::unordered_map<ProfilePtr, QSet<QString>> signedInAt_;
    QHash<QString, QHash<QString, ProfileSet>> learnedIn_;
};
using LoginsPtr = std::shared_ptr<const Logins>;
