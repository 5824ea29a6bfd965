/*
 * Registers global shortcuts with the current key service and explains why one cannot work. Each
 * instance files its action under an id; a press comes back from the service as that id, crosses
 * the main queue and is looked up there. Failed registrations are remembered by key and modifiers,
 * outliving their instance, and problem reports them once the system's own table shows no match.
 */
#include "Shell/HotKey.h"

#include "Base/Paths.h"
#include "Platform/GlobalKeys.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QVariantList>

#include <map>

namespace {

// The shared state of every instance; main thread only.
std::map<quint32, std::function<void()>>& actions() {
    static std::map<quint32, std::function<void()>> all;
    return all;
}
QSet<QString>& taken() {
    static QSet<QString> all;
    return all;
}
// Counts up and is not handed back when a shortcut goes, so a press still queued for a dropped
// shortcut cannot run a newer one's action.
quint32 nextID = 1;
// Held weakly so that this record does not keep a replaced service alive; once that service is
// gone it locks to null, and the next install connects the new one.
std::weak_ptr<GlobalKeys::System> installedOn;   // the service whose presses reach the actions

// The dash keeps pairs apart: key 4 with mask 9256 and key 49 with mask 256 would otherwise both
// read "49256".
QString pairText(quint32 keyCode, quint32 modifiers) {
    return QString::number(keyCode) + u'-' + QString::number(modifiers);
}

// A press hands its lookup to the main queue: an id dropped meanwhile finds nothing.
void install() {
    const std::shared_ptr<GlobalKeys::System> system = GlobalKeys::current();
    if (installedOn.lock() == system)
        return;
    installedOn = system;
    system->setPressed([](quint32 id) {
        MainQueue::post([id] {
            const auto found = actions().find(id);
            // Calling an empty std::function throws, so a shortcut made without an action is
            // passed over.
            if (found != actions().end() && found->second)
                found->second();
        });
    });
}

// The system's table stores event flags, not the masks callers pass, so they are translated before
// comparing: 6144 is 0x1000 + 0x800 and becomes controlFlag | optionFlag. Other bits are dropped.
quint64 systemFlags(quint32 modifiers) {
    quint64 flags = 0;
    if (modifiers & 0x100)
        flags |= HotKey::commandFlag;
    if (modifiers & 0x800)
        flags |= HotKey::optionFlag;
    if (modifiers & 0x200)
        flags |= HotKey::shiftFlag;
    if (modifiers & 0x1000)
        flags |= HotKey::controlFlag;
    return flags;
}

// Checks the stored type rather than convertibility: a string such as "49" would convert to a
// number, but is refused here.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Accepts a boolean or the integer 1; a missing field is an invalid variant and counts as off.
bool isOn(const QVariant& enabled) {
    if (enabled.typeId() == QMetaType::Bool)
        return enabled.toBool();
    return isInteger(enabled) && enabled.toLongLong() == 1;
}

// Why a shortcut of the system's table does nothing here, by what the system uses it for.
QString takenBySystem(const QString& entry) {
    if (entry == u"60" || entry == u"61")
        return QCoreApplication::translate("HotKey",
                                           "macOS uses this to switch input sources, so it does nothing here. Pick "
                                           "another, or turn that off in System Settings › Keyboard › Keyboard "
                                           "Shortcuts.");
    if (entry == u"64")
        return QCoreApplication::translate("HotKey",
                                           "macOS uses this for Spotlight, so it does nothing here. Pick another, or "
                                           "turn that off in System Settings › Keyboard › Keyboard Shortcuts.");
    if (entry == u"65")
        return QCoreApplication::translate("HotKey",
                                           "macOS uses this for Finder search, so it does nothing here. Pick another, "
                                           "or turn that off in System Settings › Keyboard › Keyboard Shortcuts.");
    return QCoreApplication::translate("HotKey",
                                       "macOS uses this for one of its shortcuts, so it does nothing here. Pick "
                                       "another, or turn that off in System Settings › Keyboard › Keyboard Shortcuts.");
}

}

HotKey::HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> action) {
    id_ = nextID++;
    actions()[id_] = std::move(action);
    // The action is filed and the press handler connected before the key is added, so even an
    // immediate press finds its action.
    install();
    registered_ = GlobalKeys::current()->add(signature, id_, keyCode, modifiers);
    // A success clears the mark an earlier failure left on the same pair; otherwise problem would
    // go on reporting a conflict that has ended.
    if (registered_)
        taken().remove(pairText(keyCode, modifiers));
    else
        taken().insert(pairText(keyCode, modifiers));
}

HotKey::~HotKey() {
    // Only a registration that succeeded is withdrawn, while the action is erased either way. A
    // failed pair stays marked until a later registration of it succeeds.
    if (registered_)
        GlobalKeys::current()->remove(id_);
    actions().erase(id_);
}

std::optional<QString> HotKey::problem(quint32 keyCode, quint32 modifiers) {
    // An unreadable table counts as empty.
    // The system's own table, where macOS keeps it.
    const UserDefaults defaults(QStringLiteral("com.apple.symbolichotkeys"), Paths::macPreferences());
    const auto table = defaults.value(QStringLiteral("AppleSymbolicHotKeys"));
    return problem(keyCode, modifiers, table ? table->toMap() : QVariantMap());
}

std::optional<QString> HotKey::problem(quint32 keyCode, quint32 modifiers, const QVariantMap& system) {
    const quint64 flags = systemFlags(modifiers);
    // Entries that are off or not of the expected shape are skipped one by one, so a malformed
    // entry does not hide a valid one after it.
    for (auto entry = system.begin(); entry != system.end(); ++entry) {
        if (entry.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = entry.value().toMap();
        if (!isOn(fields.value(QStringLiteral("enabled"))))
            continue;
        const QVariant value = fields.value(QStringLiteral("value"));
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant parameters = value.toMap().value(QStringLiteral("parameters"));
        if (parameters.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList list = parameters.toList();
        if (list.size() != 3 || !isInteger(list[0]) || !isInteger(list[1]) || !isInteger(list[2]))
            continue;
        // The first parameter only has to be an integer; the second and third decide. Flags must
        // be equal as a whole: an entry for command with shift does not block command alone.
        if (list[1].toLongLong() != qint64(keyCode) || list[2].toULongLong() != flags)
            continue;
        return takenBySystem(entry.key());
    }
    if (taken().contains(pairText(keyCode, modifiers)))
        return QCoreApplication::translate("HotKey", "Another app or shortcut already uses this. Pick another.");
    return std::nullopt;
}
