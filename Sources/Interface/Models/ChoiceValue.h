#pragma once

#include "Interface/Controls/ProfileValue.h"
#include "Store/Choice.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A store's choice as the views hand it on (the QML value type choiceValue): the views pass it
// to the open action unchanged and read only what they show of it. Empty (not valid) when it
// holds none.
class ChoiceValue {
    Q_GADGET
    QML_VALUE_TYPE(choiceValue)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(ProfileValue profile READ profile CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    ChoiceValue() = default;
    explicit ChoiceValue(Choice choice) : choice_(std::move(choice)) {}

    const std::optional<Choice>& choice() const { return choice_; }
    bool valid() const { return choice_.has_value(); }
    QString id() const { return choice_ ? choice_->id.toString(QUuid::WithoutBraces) : QString(); }
    ProfileValue profile() const { return ProfileValue(choice_ ? choice_->profile : nullptr); }
    // "" when the choice opens its profile without a link.
    QString url() const { return choice_ ? choice_->url.value_or(QString()) : QString(); }

    bool operator==(const ChoiceValue& other) const { return id() == other.id(); }

private:
    std::optional<Choice> choice_;
};
