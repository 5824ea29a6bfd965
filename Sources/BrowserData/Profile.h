#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

enum class Family { chromium, firefox, safari };

QString rawValue(Family family);                         // "chromium", "firefox", "safari"
std::optional<Family> familyFromRaw(QStringView text);   // exactly those texts, case-sensitive

class Profile;
class Browser;
using ProfilePtr = std::shared_ptr<const Profile>;
using BrowserPtr = std::shared_ptr<Browser>;

// One installed browser. Its profiles are set once, by discovery, right after it is made.
//
// A browser owns its profiles and each profile reaches its browser. To hold that cycle without
// leaking, a ProfilePtr shares ownership of the whole browser: holding one profile keeps its
// browser and the browser's other profiles alive, and letting go of every holder frees them all.
class Browser : public std::enable_shared_from_this<Browser> {
public:
    struct ProfileFields {
        QString id;
        QString name;
        QString email;
        QString googleEmail;
        QString path;
        std::optional<qint64> colour;
        std::optional<qint64> container;
    };

    static BrowserPtr make(QString name, QString bundleID, QString app, Family family, QString data);

    const QString& name() const { return name_; }
    const QString& bundleID() const { return bundleID_; }
    const QString& app() const { return app_; }   // the application bundle's folder
    Family family() const { return family_; }
    const QString& data() const { return data_; }   // the browser's data folder

    // The profiles in their family's order; each call gives the same objects.
    std::vector<ProfilePtr> profiles() const;

    // Makes the profiles of this browser from their fields and sets them as its list.
    void setProfiles(std::vector<ProfileFields> fields);

    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

private:
    Browser(QString name, QString bundleID, QString app, Family family, QString data);

    QString name_;
    QString bundleID_;
    QString app_;
    Family family_;
    QString data_;
    std::vector<std::unique_ptr<Profile>> profiles_;
};

// One browser profile, or one Firefox container shown as a profile of its own.
// Compared by identity: two discoveries never give equal profiles, only equal keys.
class Profile {
public:
    const Browser& browser() const { return *browser_; }
    const QString& id() const { return fields_.id; }
    const QString& name() const { return fields_.name; }
    const QString& email() const { return fields_.email; }
    const QString& googleEmail() const { return fields_.googleEmail; }
    const QString& path() const { return fields_.path; }
    std::optional<qint64> colour() const { return fields_.colour; }   // low 24 bits are RGB
    std::optional<qint64> container() const { return fields_.container; }

    QString label() const;   // "Chrome · Work"
    QString key() const;     // "com.google.Chrome|Profile 1"
    // The key with a profile folder that lies in the browser's data folder (Firefox names its
    // profiles by their absolute folders) taken relative to it: what identifies the profile
    // within its browser wherever the home lies. "org.mozilla.firefox|Profiles/a1b2.default".
    QString relativeKey() const;

    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

private:
    friend class Browser;
    Profile(const Browser* browser, Browser::ProfileFields fields) : browser_(browser), fields_(std::move(fields)) {}

    const Browser* browser_;
    Browser::ProfileFields fields_;
};

// Which profiles are open: 0 for a Chromium browser's last-used profile, 1 for other open
// profiles; a profile that is absent is not open.
using OpenMap = std::unordered_map<ProfilePtr, int>;
