/*
 * Builds browsers and their profiles and derives the texts that name them. A Browser owns its
 * Profile objects, while callers get pointers that share ownership of the whole browser, so
 * browser_ stays valid inside each profile they hold.
 */
#include "BrowserData/Profile.h"

QString rawValue(Family family) {
    switch (family) {
    case Family::chromium:
        return QStringLiteral("chromium");
    case Family::firefox:
        return QStringLiteral("firefox");
    case Family::safari:
        return QStringLiteral("safari");
    }
    return {};
}

// Compares against rawValue, so the texts are written in one place; a new family must also join
// this list.
std::optional<Family> familyFromRaw(QStringView text) {
    for (Family family : {Family::chromium, Family::firefox, Family::safari}) {
        if (text == rawValue(family))
            return family;
    }
    return std::nullopt;
}

Browser::Browser(QString name, QString bundleID, QString app, Family family, QString data)
    : name_(std::move(name)),
      bundleID_(std::move(bundleID)),
      app_(std::move(app)),
      family_(family),
      data_(std::move(data)) {
}

BrowserPtr Browser::make(QString name, QString bundleID, QString app, Family family, QString data) {
    return BrowserPtr(new Browser(std::move(name), std::move(bundleID), std::move(app), family, std::move(data)));
}

std::vector<ProfilePtr> Browser::profiles() const {
    std::vector<ProfilePtr> list;
    list.reserve(profiles_.size());
    // Needs a browser already held by a shared_ptr, which make ensures. Each pointer below counts
    // on the browser but points at the profile.
    const auto owner = shared_from_this();
    for (const auto& profile : profiles_)
        list.push_back(ProfilePtr(owner, profile.get()));
    return list;
}

// Destroys the previous profiles, so call it before any ProfilePtr is handed out: such a pointer
// keeps the browser alive, not a replaced profile.
void Browser::setProfiles(std::vector<ProfileFields> fields) {
    profiles_.clear();
    profiles_.reserve(fields.size());
    for (auto& each : fields)
        profiles_.push_back(std::unique_ptr<Profile>(new Profile(this, std::move(each))));
}

QString Profile::label() const {
    return browser_->name() + QStringLiteral(" \u00B7 ") + fields_.name;
}

QString Profile::key() const {
    return browser_->bundleID() + u'|' + fields_.id;
}

QString Profile::relativeKey() const {
    const QString& data = browser_->data();
    // The slash test rejects a sibling folder: with data "/h/Firefox", the id
    // "/h/Firefox/Profiles/a" gives "Profiles/a", but "/h/Firefox2/a" falls back to key().
    if (data.isEmpty() || !fields_.id.startsWith(data) || fields_.id.size() <= data.size() + 1
        || fields_.id.at(data.size()) != u'/')
        return key();
    return browser_->bundleID() + u'|' + fields_.id.mid(data.size() + 1);
}
