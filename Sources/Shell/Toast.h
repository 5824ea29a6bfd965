#pragma once

#include "Interface/WindowTraits.h"
#include "Store/Choice.h"
#include "Store/Store.h"

#include <QString>

#include <functional>
#include <optional>

// The toast controller: the small floating window that says where a link went, that a link
// clicked in a browser stayed, or that a desktop app can take a site's links. The application
// delegate owns one and calls it from the store's hooks. Its window and view come with the
// toast's own interface; until then it keeps what it was last asked to show, and the delegate's
// wiring is the same either way. Main thread only.
class Toast {
public:
    // Where a routed link came from, as the toast names it.
    struct Source {
        enum class Kind { app, copied };
        Kind kind = Kind::app;
        QString name;                  // the app's name
        std::optional<QString> icon;   // where the app lies; its icon is drawn from there
        bool operator==(const Source&) const = default;
    };

    // The opened-in toast for the choice, with the reason and the source; undo takes it back.
    void show(const Choice& choice, const QString& why, const std::optional<Source>& from, std::function<void()> undo);
    // The notice that a link stayed in its browser; silence turns such notices off.
    void showKept(const Store::KeptNotice& notice, std::function<void()> silence);
    // The desktop-app toast.
    void showAppOffer(const Store::AppOffer& offer);
    // Forgets the last toast's undo.
    void stopListening();
    // Orders the window out and stops listening.
    void hide();

    bool visible() const { return visible_; }
    void setSharingType(WindowTraits::SharingType type) { traits_.sharingType = type; }
    const WindowTraits& traits() const { return traits_; }

    // What the last toast showed, and what its buttons run.
    const std::optional<Choice>& choice() const { return choice_; }
    const QString& why() const { return why_; }
    const std::optional<Source>& source() const { return source_; }
    const std::function<void()>& undo() const { return undo_; }
    const std::optional<Store::KeptNotice>& kept() const { return kept_; }
    const std::function<void()>& silence() const { return silence_; }
    const std::optional<Store::AppOffer>& offer() const { return offer_; }

private:
    void clear();

    bool visible_ = false;
    WindowTraits traits_{WindowTraits::floatingLevel,
                         WindowTraits::canJoinAllSpaces | WindowTraits::transient | WindowTraits::fullScreenAuxiliary};
    std::optional<Choice> choice_;
    QString why_;
    std::optional<Source> source_;
    std::function<void()> undo_;
    std::optional<Store::KeptNotice> kept_;
    std::function<void()> silence_;
    std::optional<Store::AppOffer> offer_;
};
