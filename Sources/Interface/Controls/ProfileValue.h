#pragma once

#include "BrowserData/Profile.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A browser profile as the views hold it (the QML value type profileValue): what the blocks show
// of it and what the colour rules read. Empty when it holds no profile.
class ProfileValue {
    Q_GADGET
    QML_VALUE_TYPE(profileValue)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    ProfileValue() = default;
    explicit ProfileValue(ProfilePtr profile) : profile_(std::move(profile)) {}

    const ProfilePtr& profile() const { return profile_; }
    QString name() const { return profile_ ? profile_->name() : QString(); }
    QString key() const { return profile_ ? profile_->key() : QString(); }
    // What the fallback colour is made from: the same wherever the home lies.
    QString relativeKey() const { return profile_ ? profile_->relativeKey() : QString(); }
    std::optional<qint64> colour() const { return profile_ ? profile_->colour() : std::nullopt; }

    bool operator==(const ProfileValue& other) const { return profile_ == other.profile_; }

private:
    ProfilePtr profile_;
};
