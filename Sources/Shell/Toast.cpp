#include "Shell/Toast.h"

void Toast::show(const Choice& choice, const QString& why, const std::optional<Source>& from,
                 std::function<void()> undo) {
    clear();
    choice_ = choice;
    why_ = why;
    source_ = from;
    undo_ = std::move(undo);
    visible_ = true;
}

void Toast::showKept(const Store::KeptNotice& notice, std::function<void()> silence) {
    clear();
    kept_ = notice;
    silence_ = std::move(silence);
    visible_ = true;
}

void Toast::showAppOffer(const Store::AppOffer& offer) {
    clear();
    offer_ = offer;
    visible_ = true;
}

void Toast::stopListening() {
    undo_ = nullptr;
}

void Toast::hide() {
    visible_ = false;
    stopListening();
}

void Toast::clear() {
    choice_.reset();
    why_.clear();
    source_.reset();
    undo_ = nullptr;
    kept_.reset();
    silence_ = nullptr;
    offer_.reset();
}
