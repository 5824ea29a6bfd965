/*
 * Derives a settings row's texts from the saved helper's state. Two application notices and the
 * end of a save all lead to refresh, which reads that state again and emits changed; the texts are
 * then worked out from the cached fields when asked for.
 */
#include "Shell/HelperRow.h"

#include "Platform/AppNotices.h"
#include "Platform/SystemOffers.h"
#include "Shell/HelperSave.h"

#include <QPointer>

HelperRow::HelperRow(bool divider, QObject* parent) : QObject(parent), divider_(divider) {
    connect(&AppNotices::center(), &AppNotices::Center::helperSaved, this, &HelperRow::refresh);
    connect(&AppNotices::center(), &AppNotices::Center::becameActive, this, &HelperRow::refresh);
    refresh();
}

QString HelperRow::description() const {
    if (problem_)
        return *problem_;
    // Where nothing confines the application there is no script to save, and the row says only
    // what the helper would do beside its note.
    if (current_ || (state_ == Helper::State::missing && !SystemOffers::scripting))
        return tr("Opens each link in the right Chrome or Firefox profile, switches to a tab that's already open, "
                  "and moves tabs.");
    if (state_ != Helper::State::missing)
        return tr("Opens each link in the right Chrome or Firefox profile, switches to a tab that's already open, "
                  "and moves tabs. This version of the app has a newer copy of it.");
    return tr("Opens each link in the right Chrome or Firefox profile, switches to a tab that's already open, and "
              "moves tabs. An App Store app can do this only through a small script that you save once.");
}

QString HelperRow::buttonTitle() const {
    return state_ == Helper::State::missing ? tr("Save Helper…") : tr("Update Helper…");
}

void HelperRow::refresh() {
    state_ = Helper::state();
    current_ = Helper::current();
    // A failed save's message outlasts refreshes while the helper is not current, so returning to
    // the application does not wipe it.
    if (current_)
        problem_.reset();
    emit changed();
}

void HelperRow::save() {
    // The row may be destroyed while the dialog is open; the guarded pointer then reads null and
    // the answer is dropped.
    const QPointer<HelperRow> self(this);
    HelperSave::ask([self](std::optional<QString> message) {
        if (!self)
            return;
        self->problem_ = std::move(message);
        // The message is stored first because refresh emits changed, and readers of that signal
        // must find it.
        self->refresh();
    });
}
