/*
 * Gives the settings views one object for the tab list, the height limit, the preferences and a
 * few actions. The tabs are worked out from the index at each call, and the limit from the primary
 * screen, so nothing here needs refreshing; signals only tell views to read again. Both
 * constructors end in follow(), which connects those signals. The hot key and setup actions are
 * callbacks, skipped when empty.
 */
#include "Interface/Settings/SettingsModel.h"

#include "Interface/Settings/SettingsTabs.h"
#include "Platform/UserDefaults.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QGuiApplication>
#include <QScreen>

// The lambdas hold the store by reference, and the preferences are held by reference too, so both
// must outlive the model.
SettingsModel::SettingsModel(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged, QObject* parent)
    : QObject(parent),
      store_(&store),
      source_([&store] { return store.index(); }),
      prefs_(prefs),
      hotKeyChanged_(std::move(hotKeyChanged)),
      runSetup_([&store] { store.requestSetup(); }) {
    connect(&store, &Store::indexChanged, this, &SettingsModel::indexChanged);
    follow();
}

// Takes the index from any function instead of a Store, so no store signal drives indexChanged
// here.
SettingsModel::SettingsModel(IndexSource source, Prefs& prefs, QObject* parent, std::function<void()> hotKeyChanged)
    : QObject(parent), source_(std::move(source)), prefs_(prefs), hotKeyChanged_(std::move(hotKeyChanged)) {
    follow();
}

void SettingsModel::follow() {
    connect(&prefs_, &Prefs::lookChanged, this, &SettingsModel::lookChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] {
        followScreen();
        emit capChanged();
    });
    followScreen();
}

// Drops the connection to the former primary screen first; otherwise its geometry changes would
// still emit capChanged. With no primary screen nothing is connected until the next
// primaryScreenChanged.
void SettingsModel::followScreen() {
    disconnect(screenArea_);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, &SettingsModel::capChanged);
}

QVariantList SettingsModel::tabs() const {
    QVariantList result;
    for (const SettingsTabs::Tab& tab : SettingsTabs::tabs(index()))
        result.append(QVariantMap{{QStringLiteral("name"), tab.name},
                                  {QStringLiteral("label"), SettingsTabs::label(tab.name)},
                                  {QStringLiteral("icon"), tab.icon}});
    return result;
}

QString SettingsModel::tabLabel(const QString& name) const {
    return SettingsTabs::label(name);
}

QStringList SettingsModel::tabNames() const {
    QStringList result;
    for (const SettingsTabs::Tab& tab : SettingsTabs::tabs(index()))
        result.append(tab.name);
    return result;
}

double SettingsModel::cap() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return SettingsTabs::cap(screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt);
}

bool SettingsModel::forced(const QString& key) const {
    return prefs_.d().isForced(key);
}

QObject* SettingsModel::prefsObject() const {
    return &prefs_;
}

void SettingsModel::hotKeyChanged() const {
    if (hotKeyChanged_)
        hotKeyChanged_();
}

void SettingsModel::setHotKeyProblem(HotKeyProblem problem) {
    hotKeyProblem_ = std::move(problem);
}

// An empty string means either that no check is set or that it found no problem.
QString SettingsModel::hotKeyProblem(quint32 keyCode, quint32 modifiers) const {
    if (!hotKeyProblem_)
        return {};
    return hotKeyProblem_(keyCode, modifiers).value_or(QString());
}

void SettingsModel::runSetup() const {
    if (runSetup_)
        runSetup_();
}

void SettingsModel::setHelper(QObject* row) {
    if (helper_ == row)
        return;
    helper_ = row;
    emit helperChanged();
}

// Shared by the models that hold a SettingsModel. False means the same settings were set again,
// and the caller must then not connect a second time. On true the old connections are gone and the
// list is empty, ready for new ones; settings may be null.
bool replaceSettings(QPointer<SettingsModel>& held, QList<QMetaObject::Connection>& following,
                     SettingsModel* settings) {
    if (held == settings)
        return false;
    for (const QMetaObject::Connection& each : following)
        QObject::disconnect(each);
    following.clear();
    held = settings;
    return true;
}
