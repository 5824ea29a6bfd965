#pragma once

#include "Ranking/Index.h"
#include "Store/RulesTransfer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Prefs;
class Store;

class SettingsModel;

// A tab's model takes other settings: false, and nothing done, when it holds them already; else
// the connections it made to follow the old ones are dropped and the new ones are held.
bool replaceSettings(QPointer<SettingsModel>& held, QList<QMetaObject::Connection>& following, SettingsModel* settings);

// What the settings views read of the store and the preferences: the tabs shown (following the
// index), the pane area's cap, whether an administrator forces a key, and a signal when the
// look changes so that a pane starts again. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(double cap READ cap NOTIFY capChanged)
    // The preferences, as a shortcut recorder takes them.
    Q_PROPERTY(QObject* prefs READ prefsObject CONSTANT)
    // The helper script's row, which the shell hands down; null when none was given.
    Q_PROPERTY(QObject* helper READ helper NOTIFY helperChanged)
public:
    using IndexSource = std::function<std::shared_ptr<const Index>()>;
    using HotKeyProblem = std::function<std::optional<QString>(quint32 keyCode, quint32 modifiers)>;

    // The software-update controls; an unset function counts as no update framework (and the
    // version as "dev").
    struct Updates {
        std::function<bool()> running;
        std::function<bool()> checksAutomatically;
        std::function<void(bool on)> setChecksAutomatically;
        std::function<void()> checkNow;
        std::function<QString()> version;
        // Calls changed after each change the updater announces, while context lives.
        std::function<void(QObject* context, std::function<void()> changed)> follow;
    };
    // What the application hands to each settings window it makes; the tabs read it from here.
    // Unset, there are no updates, "Other…" and the rules transfers count as cancelled, and the
    // browsers are the user's.
    struct Facilities {
        Updates updates{};
        // The Sites tab's "Other…": the file of the app the user chose; nothing when cancelled.
        std::function<std::optional<QString>()> chooseApp{};
        RulesTransfer::Dialogs rulesDialogs{};
        // The browsers are the simulated world's.
        bool simulated = false;
    };

    // Follows the store's index; the store and the preferences outlive the model.
    SettingsModel(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged, QObject* parent = nullptr);
    // Reads the index from source; indexChanged() tells of a new one.
    SettingsModel(IndexSource source, Prefs& prefs, QObject* parent = nullptr,
                  std::function<void()> hotKeyChanged = {});

    // The visible tabs as {name, label, icon} maps, in the tab bar's order: the name is the tab's
    // key, the label what it shows.
    QVariantList tabs() const;
    Q_INVOKABLE QString tabLabel(const QString& name) const;
    QStringList tabNames() const;
    // The pane area's largest height on the primary screen, following it.
    double cap() const;

    Prefs& prefs() const { return prefs_; }
    // The store the model follows; null when it reads the index from a source.
    Store* store() const { return store_; }
    QObject* prefsObject() const;
    std::shared_ptr<const Index> index() const { return source_ ? source_() : nullptr; }

    // A shortcut recorder stored a new shortcut: the application registers the shortcuts again.
    Q_INVOKABLE void hotKeyChanged() const;

    QObject* helper() const { return helper_; }
    void setHelper(QObject* row);

    // Set before the view is made: the tabs read it as they are made.
    const Facilities& facilities() const { return facilities_; }
    void setFacilities(Facilities facilities) { facilities_ = std::move(facilities); }

    // Whether an administrator forces the preference stored under key.
    Q_INVOKABLE bool forced(const QString& key) const;

    // Why a shortcut cannot work (the system uses it, or something else holds it), as the shell
    // judges it; "" when nothing stands in the way or no judge is set.
    void setHotKeyProblem(HotKeyProblem problem);   // the shell sets it (SettingsHost / AppDelegate)
    Q_INVOKABLE QString hotKeyProblem(quint32 keyCode, quint32 modifiers) const;

    // Opens the first-run setup: the store's hook, or the caller's.
    void setRunSetup(std::function<void()> runSetup) { runSetup_ = std::move(runSetup); }
    Q_INVOKABLE void runSetup() const;

    // The index was replaced.
    void indexChanged() { emit tabsChanged(); }

signals:
    void tabsChanged();
    void capChanged();
    // The resolved look changed: the pane is made anew.
    void lookChanged();
    void helperChanged();

private:
    void follow();
    void followScreen();

    Store* store_ = nullptr;
    IndexSource source_;
    Prefs& prefs_;
    std::function<void()> hotKeyChanged_;
    HotKeyProblem hotKeyProblem_;
    std::function<void()> runSetup_;
    QPointer<QObject> helper_;
    Facilities facilities_;
    QMetaObject::Connection screenArea_;
};
