/*
 * Passes the setup's pickers and switches through to the preferences and back, keeping no value of
 * its own. prefs() is null before setSetup gives a setup and after that setup is destroyed; the
 * stored values then read as empty texts or false, and the setters store nothing. Changes made
 * elsewhere arrive through the connections in following_ and end in the one signal prefsChanged,
 * at which the view reads its properties again.
 */
#include "Interface/Setup/ChoicesModel.h"

#include "Interface/Settings/GeneralModel.h"
#include "Store/Prefs.h"

ChoicesModel::ChoicesModel(QObject* parent) : QObject(parent) {
}

void ChoicesModel::setSetup(SetupModel* setup) {
    // Setting the same setup again would otherwise connect and announce everything a second time.
    if (setup == setup_)
        return;
    // The old connections go before the new ones are made; left in place, the former setup's
    // preferences would still send prefsChanged here.
    for (const QMetaObject::Connection& each : following_)
        disconnect(each);
    following_.clear();
    setup_ = setup;
    if (setup) {
        Prefs& p = setup->prefs();
        const auto changed = [this] { emit prefsChanged(); };
        following_ << connect(&p, &Prefs::hotKeyCodeChanged, this, changed)
                   << connect(&p, &Prefs::hotKeyModsChanged, this, changed)
                   << connect(&p, &Prefs::profileOrderChanged, this, changed)
                   << connect(&p, &Prefs::colourModeChanged, this, changed)
                   << connect(&p, &Prefs::cleanLinksChanged, this, changed)
                   << connect(&p, &Prefs::expandShortLinksChanged, this, changed)
                   << connect(&p, &Prefs::reuseTabsChanged, this, changed)
                   << connect(&p, &Prefs::spotlightChanged, this, changed)
                   << connect(&p, &Prefs::pageSearchChanged, this, changed);
    }
    emit setupChanged();
    emit prefsChanged();
}

Prefs* ChoicesModel::prefs() const {
    return setup_ ? &setup_->prefs() : nullptr;
}

QString ChoicesModel::panelText() const {
    if (const Prefs* p = prefs()) {
        // setup_ needs no test of its own, since prefs() gives a pointer only when there is a
        // setup.
        const QString problem = setup_->hotKeyProblem(p->hotKeyCode(), p->hotKeyMods());
        if (!problem.isEmpty())
            return problem;
    }
    return tr("Works from any app, even when the tray is hidden.");
}

QVariantList ChoicesModel::orders() {
    return GeneralModel::orders();
}

QString ChoicesModel::order() const {
    const Prefs* p = prefs();
    return p ? rawValue(p->profileOrder()) : QString();
}

void ChoicesModel::setOrder(const QString& value) {
    // A text that names no order gives no value, and the stored order stays. No signal is sent
    // here: a new order comes back through profileOrderChanged.
    const auto order = profileOrderFromRaw(value);
    if (Prefs* p = prefs(); p && order)
        p->setProfileOrder(*order);
}

QVariantList ChoicesModel::colourModes() {
    return GeneralModel::colourModes();
}

QString ChoicesModel::colours() const {
    const Prefs* p = prefs();
    return p ? rawValue(p->colourMode()) : QString();
}

void ChoicesModel::setColours(const QString& value) {
    const auto mode = colourModeFromRaw(value);
    if (Prefs* p = prefs(); p && mode)
        p->setColourMode(*mode);
}

QString ChoicesModel::coloursText() const {
    const Prefs* p = prefs();
    return p ? GeneralModel::colourModeText(p->colourMode()) : QString();
}

QString ChoicesModel::expandText() {
    return tr("Finds where bit.ly and t.co links go, to pick the profile for that site.");
}

bool ChoicesModel::cleanLinks() const {
    const Prefs* p = prefs();
    return p && p->cleanLinks();
}

void ChoicesModel::setCleanLinks(bool on) {
    if (Prefs* p = prefs())
        p->setCleanLinks(on);
    // Sent whatever was stored. If the preference kept its old value, this still makes the view
    // read it again, so the switch does not stay where the user put it.
    emit prefsChanged();
}

bool ChoicesModel::expandShortLinks() const {
    const Prefs* p = prefs();
    return p && p->expandShortLinks();
}

void ChoicesModel::setExpandShortLinks(bool on) {
    if (Prefs* p = prefs())
        p->setExpandShortLinks(on);
    emit prefsChanged();
}

bool ChoicesModel::reuseTabs() const {
    const Prefs* p = prefs();
    return p && p->reuseTabs();
}

void ChoicesModel::setReuseTabs(bool on) {
    Prefs* p = prefs();
    if (!p)
        return;
    // The value is read before and after the write, so the system is asked only on a real step
    // from off to on. A switch that was on already, or a preference that did not take the value,
    // asks nothing.
    const bool before = p->reuseTabs();
    p->setReuseTabs(on);
    // Switching tabs needs automation: macOS asks now, while the user sees why.
    if (!before && p->reuseTabs())
        setup_->askToScript();
    emit prefsChanged();
}

bool ChoicesModel::spotlight() const {
    const Prefs* p = prefs();
    return p && p->spotlight();
}

void ChoicesModel::setSpotlight(bool on) {
    if (Prefs* p = prefs())
        p->setSpotlight(on);
    emit prefsChanged();
}

bool ChoicesModel::pageSearch() const {
    const Prefs* p = prefs();
    return p && p->pageSearch();
}

void ChoicesModel::setPageSearch(bool on) {
    if (Prefs* p = prefs())
        p->setPageSearch(on);
    emit prefsChanged();
}

// The setup is told first, so that directly connected listeners have run by the time prefsChanged
// makes the view read panelText and, with it, the shortcut's problem.
void ChoicesModel::shortcutRecorded() {
    if (setup_)
        setup_->shortcutStored();
    emit prefsChanged();
}
