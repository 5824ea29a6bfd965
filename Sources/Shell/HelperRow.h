#pragma once

#include "Links/Helper.h"

#include <QObject>
#include <QString>

#include <optional>

// The settings row of the helper script: whether the saved copy is current, and a button that
// saves or updates it. The model the settings view draws; it refreshes when made, when the helper
// is saved and each time the application becomes active (the user may have removed or replaced
// the file meanwhile). Main thread only.
class HelperRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool divider READ divider CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString checkLine READ checkLine CONSTANT)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
public:
    explicit HelperRow(bool divider = false, QObject* parent = nullptr);

    bool divider() const { return divider_; }
    QString label() const { return tr("Brevanto's helper"); }
    Helper::State state() const { return state_; }
    bool current() const { return current_; }
    const std::optional<QString>& problem() const { return problem_; }
    QString problemText() const { return problem_.value_or(QString()); }
    // The failed save's message, else what the helper does and, unless it is current, why to save it.
    QString description() const;
    // The check line shown while the helper is current.
    QString checkLine() const { return tr("Saved"); }
    // The button shown otherwise.
    QString buttonTitle() const;

    // Reads the saved helper's state again; a current one clears the last message.
    Q_INVOKABLE void refresh();
    // The button: asks to save the helper, then shows the message it gave (none clears it).
    Q_INVOKABLE void save();

signals:
    void changed();

private:
    const bool divider_;
    Helper::State state_ = Helper::State::missing;
    bool current_ = false;
    std::optional<QString> problem_;
};
