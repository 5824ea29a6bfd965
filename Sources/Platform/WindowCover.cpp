/*
 * Asks the X server for visibility notices about one window and turns them into a flag and a
 * callback. A socket notifier calls dispatch() when the connection has data.
 */
#include "Platform/WindowCover.h"

#include "Platform/X11Display.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

WindowCover::WindowCover(quint32 window, const QString& display)
    : display_(X11Display::open(display)), window_(window) {
    if (!display_ || window == 0)
        return;
    // Another client's selection on the same window does not disturb Qt's own.
    const quint32 mask = XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(display_->connection(), window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display_->connection());
    if (QCoreApplication::instance()) {
        // The application owns the notifier and may delete it first; the QPointer is then null and
        // the destructor deletes nothing.
        reader_ = new QSocketNotifier(display_->fileDescriptor(), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(reader_, &QSocketNotifier::activated, reader_, [this] { dispatch(); });
    }
}

WindowCover::~WindowCover() {
    delete reader_.data();
}

void WindowCover::dispatch() {
    if (!display_)
        return;
    // A broken connection can stay readable, which would wake the notifier again and again.
    if (display_->broken()) {
        if (reader_)
            reader_->setEnabled(false);
        return;
    }
    // Only the last notice in the queue counts: covered and shown again in one batch calls nobody.
    bool now = covered_;
    while (xcb_generic_event_t* event = xcb_poll_for_event(display_->connection())) {
        if ((event->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
            const auto* notice = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
            if (notice->window == window_)
                now = notice->state == XCB_VISIBILITY_FULLY_OBSCURED;
        }
        std::free(event);
    }
    if (now == covered_)
        return;
    // Stored first, so covered() already agrees inside the callback.
    covered_ = now;
    if (changed)
        changed(covered_);
}
