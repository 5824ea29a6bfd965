/*
 * Passes the preferences' signals on to the views and asks the shared preferences again at each
 * read, so no value is kept here that could go stale. A changed look is the one signal with work
 * of its own, done before it is announced.
 */
#include "Interface/Models/PrefsModel.h"

#include "Interface/Controls/Theme.h"
#include "Store/HotKeys.h"
#include "Store/Prefs.h"

PrefsModel::PrefsModel(std::shared_ptr<Prefs> prefs, QObject* parent) : QObject(parent), prefs_(std::move(prefs)) {
    connect(prefs_.get(), &Prefs::lookChanged, this, [this] {
        // The preferences set the colour set's mode before announcing the look.
        Theme::update();
        emit lookChanged();
    });
    connect(prefs_.get(), &Prefs::routingOffChanged, this, &PrefsModel::routingOffChanged);
    connect(prefs_.get(), &Prefs::hotKeyLabelChanged, this, &PrefsModel::hotKeyLabelChanged);
    connect(prefs_.get(), &Prefs::clipKeyLabelChanged, this, &PrefsModel::clipKeyLabelChanged);
}

QString PrefsModel::look() const {
    const Prefs::Look& look = prefs_->look();
    // Both flags are written as numbers: a contrast converting to 1 and a solid converting to 0
    // end the text in "/1/0".
    return rawValue(look.colours) + u'/' + QString::number(int(look.contrast)) + u'/'
        + QString::number(int(look.solid));
}

bool PrefsModel::routingOff() const {
    return prefs_->routingOff();
}

void PrefsModel::setRoutingOff(bool value) {
    // An equal value stops here, so a view writing back what it has just read causes no save.
    if (value != prefs_->routingOff())
        prefs_->setRoutingOff(value);
}

QString PrefsModel::hotKeyLabel() const {
    return HotKeys::keyText(prefs_->shortcut(HotKeys::Kind::panel));
}

QString PrefsModel::clipKeyLabel() const {
    return HotKeys::keyText(prefs_->shortcut(HotKeys::Kind::clip));
}
