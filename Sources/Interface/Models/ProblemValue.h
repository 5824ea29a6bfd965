#pragma once

#include "Interface/Models/ChoiceValue.h"
#include "Store/Problem.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The store's current problem as the banner reads it (the QML value type problemValue): its
// message and the flags from which the banner picks its fixes. Empty (not valid) when there is
// none.
class ProblemValue {
    Q_GADGET
    QML_VALUE_TYPE(problemValue)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString bold READ bold CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool privacy READ privacy CONSTANT)
    // The failed open offered again; not valid without one.
    Q_PROPERTY(ChoiceValue retry READ retry CONSTANT)
    // The browser that may not be scripted; "" for none.
    Q_PROPERTY(QString automation READ automation CONSTANT)
    Q_PROPERTY(bool accessibility READ accessibility CONSTANT)
    Q_PROPERTY(bool helper READ helper CONSTANT)

public:
    ProblemValue() = default;
    explicit ProblemValue(std::optional<Problem> problem) : problem_(std::move(problem)) {}

    bool valid() const { return problem_.has_value(); }
    QString bold() const { return problem_ ? problem_->bold : QString(); }
    QString text() const { return problem_ ? problem_->text : QString(); }
    bool privacy() const { return problem_ && problem_->privacy; }
    ChoiceValue retry() const { return problem_ && problem_->retry ? ChoiceValue(*problem_->retry) : ChoiceValue(); }
    QString automation() const { return problem_ ? problem_->automation.value_or(QString()) : QString(); }
    bool accessibility() const { return problem_ && problem_->accessibility; }
    bool helper() const { return problem_ && problem_->helper; }

    bool operator==(const ProblemValue& other) const {
        return valid() == other.valid() && bold() == other.bold() && text() == other.text()
            && privacy() == other.privacy() && retry() == other.retry() && automation() == other.automation()
            && accessibility() == other.accessibility() && helper() == other.helper();
    }

private:
    std::optional<Problem> problem_;
};
