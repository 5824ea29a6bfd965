/*
 * Keeps the preferences as typed members, filled from a UserDefaults store when the object is
 * made, and carries changes back to it. Most setters go through publish: a forced key stops them,
 * otherwise willChange, the new member value, its own signal and the write follow in that order.
 * writeKey sends a write to the store at once or, after writeInBatches, to PrefsWrites until a
 * flush; when the file could not be read it stores nothing and the change lives in memory. Lookups
 * kept per host or site bypass the members and use the store directly, trimmed by keepNewest.
 * showColours joins colour mode and display options into one look.
 */
#include "Store/Prefs.h"

#include "Base/Text.h"
#include "Links/CleanRules.h"
#include "Links/ShortLinks.h"
#include "Platform/Clock.h"
#include "Platform/DisplayOptions.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"
#include "Store/PrefsWrites.h"

#include <QCoreApplication>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

using Stored = std::optional<QVariant>;

// Tests the stored type instead of trying a conversion, because QVariant would also turn a Boolean
// or a text such as "12" into a number.
bool isNumber(const QVariant& value) {
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

// A dictionary is taken only when every value has the expected type.
TextMap readTextMap(const Stored& stored) {
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return {};
    TextMap result;
    const QVariantMap map = stored->toMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (entry->typeId() != QMetaType::QString)
            return {};
        result.insert(entry.key(), entry->toString());
    }
    return result;
}

// All or nothing like readTextMap: one value that is no number empties the whole result. Whole
// numbers stored as LongLong are widened to double.
TimeMap readTimeMap(const Stored& stored) {
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return {};
    TimeMap result;
    const QVariantMap map = stored->toMap();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (!isNumber(*entry))
            return {};
        result.insert(entry.key(), entry->toDouble());
    }
    return result;
}

// A list of texts, duplicates collapsed; a list holding anything else reads as empty.
TextSet readTextSet(const Stored& stored) {
    if (!stored || stored->typeId() != QMetaType::QVariantList)
        return {};
    TextSet result;
    for (const QVariant& element : stored->toList()) {
        if (element.typeId() != QMetaType::QString)
            return {};
        result.insert(element.toString());
    }
    return result;
}

// Switches that are on by default go off only for a stored Boolean false.
bool readOnSwitch(const Stored& stored) {
    // The type is tested before the value because toBool would also turn a number 0 or the text
    // "false" into false, and the switch must stay on for those.
    if (stored && stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    return true;
}

// A key code or modifier set only as a number that is exactly an unsigned 32-bit integer.
quint32 readKeyNumber(const Stored& stored, quint32 fallback) {
    if (!stored)
        return fallback;
    if (stored->typeId() == QMetaType::LongLong) {
        const qint64 number = stored->toLongLong();
        return number >= 0 && number <= qint64(UINT32_MAX) ? quint32(number) : fallback;
    }
    if (stored->typeId() == QMetaType::Double) {
        const double number = stored->toDouble();
        // The range is tested before the cast, as converting a double outside the target's range
        // is undefined in C++. 49.0 is taken as 49, while 49.5, -1 and NaN give the fallback.
        if (std::isfinite(number) && number >= 0 && number <= double(UINT32_MAX) && std::floor(number) == number)
            return quint32(number);
    }
    return fallback;
}

std::optional<QString> readText(const Stored& stored) {
    if (stored && stored->typeId() == QMetaType::QString)
        return stored->toString();
    return std::nullopt;
}

std::optional<QByteArray> readData(const Stored& stored) {
    if (stored && stored->typeId() == QMetaType::QByteArray)
        return stored->toByteArray();
    return std::nullopt;
}

// A missing key, a value that is not a byte array and a list that does not decode all give an
// empty list; the caller cannot tell them apart.
template <typename Record>
QList<Record> readRecords(const Stored& stored) {
    const auto data = readData(stored);
    if (!data)
        return {};
    return Record::decodeList(*data).value_or(QList<Record>());
}

// Separate from readRecords because TakenBack::decodeList returns a list directly, with no
// optional to unwrap.
QList<TakenBack> readTakenBack(const Stored& stored) {
    const auto data = readData(stored);
    return data ? TakenBack::decodeList(*data) : QList<TakenBack>();
}

// The counterpart of readTextMap: every value goes in as a QString, the one type that function
// accepts.
QVariantMap storedForm(const TextMap& map) {
    QVariantMap result;
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        result.insert(entry.key(), *entry);
    return result;
}

// Values are stored as doubles, which isNumber accepts when readTimeMap reads them back.
QVariantMap storedForm(const TimeMap& map) {
    QVariantMap result;
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        result.insert(entry.key(), *entry);
    return result;
}

// Sets are kept as lists in plain text order, so that equal sets are stored alike.
QVariantList storedForm(const TextSet& set) {
    QStringList texts(set.begin(), set.end());
    // The set is a hash set or the like as far as callers are concerned, so its own order must not
    // reach the store; sorting makes the list depend on the contents alone.
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    QVariantList result;
    result.reserve(texts.size());
    for (const QString& text : texts)
        result.append(text);
    return result;
}

// Guards refreshReplacement, which is shared by all Prefs objects in the process.
std::mutex refreshLock;
std::function<void(Prefs::ListRefresh)> refreshReplacement;

void startRefresh(Prefs::ListRefresh which) {
    {
        std::lock_guard guard(refreshLock);
        if (refreshReplacement) {
            // Runs with refreshLock held. The mutex is not recursive, so the replacement must not
            // call setListRefreshForTesting or start another refresh through this function on the
            // same thread.
            refreshReplacement(which);
            return;
        }
    }
    // Downloads block their thread; the list in use is swapped in by the refresh itself.
    QThreadPool::globalInstance()->start([which] {
        if (which == Prefs::ListRefresh::cleanRules)
            CleanRules::refresh();
        else
            ShortLinks::refresh();
    });
}

}

// Applies to every Prefs object, not to one. Passing an empty function brings the real downloads
// back, because startRefresh tests whether the replacement is set.
void Prefs::setListRefreshForTesting(std::function<void(ListRefresh)> start) {
    std::lock_guard guard(refreshLock);
    refreshReplacement = std::move(start);
}

// The store must not be null, as it is used at once. Members are initialised in the order the
// class declares them, whatever the order here, so d_ has to be declared before everything that
// reads through it. A value that is missing or of the wrong type takes its default: a text that
// names no known order, for example, gives ProfileOrder::smart. The look set here is a starting
// value that showColours corrects below.
Prefs::Prefs(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent),
      d_(std::move(defaults)),
      // Asked before any value: once read, later values come from that reading or a newer one.
      unread_(!d_->wasRead()),
      rules_(readTextMap(d_->value(PrefsKeys::rules))),
      ruleDates_(readTimeMap(d_->value(PrefsKeys::ruleDates))),
      appRules_(readRecords<AppRule>(d_->value(PrefsKeys::appRules))),
      hideFromSharing_(readOnSwitch(d_->value(PrefsKeys::hideFromSharing))),
      routingOff_(d_->boolValue(PrefsKeys::routingOff)),
      holdToAsk_(readOnSwitch(d_->value(PrefsKeys::holdToAsk))),
      hiddenProfiles_(readTextSet(d_->value(PrefsKeys::hiddenProfiles))),
      desktopApps_(readTextSet(d_->value(PrefsKeys::desktopApps))),
      desktopAppsOff_(readTextSet(d_->value(PrefsKeys::desktopAppsOff))),
      appLookups_(readOnSwitch(d_->value(PrefsKeys::appLookups))),
      appLinks_(readRecords<AppLink>(d_->value(PrefsKeys::appLinks))),
      firstRunDone_(d_->boolValue(PrefsKeys::firstRunDone)),
      setupPage_(readText(d_->value(PrefsKeys::setupPage))),
      hotKeyCode_(readKeyNumber(d_->value(PrefsKeys::hotKeyCode), PrefsDefaults::hotKeyCode)),
      hotKeyMods_(readKeyNumber(d_->value(PrefsKeys::hotKeyMods), PrefsDefaults::hotKeyMods)),
      hotKeyLabel_(readText(d_->value(PrefsKeys::hotKeyLabel)).value_or(PrefsDefaults::hotKeyLabel)),
      undoKeyCode_(readKeyNumber(d_->value(PrefsKeys::undoKeyCode), PrefsDefaults::undoKeyCode)),
      undoKeyMods_(readKeyNumber(d_->value(PrefsKeys::undoKeyMods), PrefsDefaults::undoKeyMods)),
      undoKeyLabel_(readText(d_->value(PrefsKeys::undoKeyLabel)).value_or(PrefsDefaults::undoKeyLabel)),
      clipKeyCode_(readKeyNumber(d_->value(PrefsKeys::clipKeyCode), PrefsDefaults::clipKeyCode)),
      clipKeyMods_(readKeyNumber(d_->value(PrefsKeys::clipKeyMods), PrefsDefaults::clipKeyMods)),
      clipKeyLabel_(readText(d_->value(PrefsKeys::clipKeyLabel)).value_or(PrefsDefaults::clipKeyLabel)),
      profileOrder_(profileOrderFromRaw(readText(d_->value(PrefsKeys::profileOrder)).value_or(QString()))
                        .value_or(ProfileOrder::smart)),
      colourMode_(colourModeFromRaw(readText(d_->value(PrefsKeys::colorMode)).value_or(QString()))
                      .value_or(ColourMode::automatic)),
      look_{ColourMode::full, false, false},
      reuseTabs_(d_->boolValue(PrefsKeys::reuseTabs)),
      cleanLinks_(readOnSwitch(d_->value(PrefsKeys::cleanLinks))),
      expandShortLinks_(d_->boolValue(PrefsKeys::expandShortLinks)),
      browserLinks_(readOnSwitch(d_->value(PrefsKeys::browserLinks))),
      showToast_(readOnSwitch(d_->value(PrefsKeys::showToast))),
      browserLinkNotices_(readOnSwitch(d_->value(PrefsKeys::browserLinkNotices))),
      browserLinksFollowPath_(readOnSwitch(d_->value(PrefsKeys::browserLinksFollowPath))),
      pageSearch_(d_->boolValue(PrefsKeys::pageSearch)),
      spotlight_(readOnSwitch(d_->value(PrefsKeys::spotlight))),
      learned_(readRecords<Learned>(d_->value(PrefsKeys::learned))),
      takenBack_(readTakenBack(d_->value(PrefsKeys::takenBack))),
      browserVersions_(readTextMap(d_->value(PrefsKeys::browserVersions))) {
    // Picks once recorded with the clipboard as their source app had none; the cleaned list is
    // stored with the next change of the picks.
    for (Learned& pick : learned_) {
        // An absent source compares unequal to the text, so picks without one pass through
        // untouched.
        if (pick.source == QStringLiteral("clipboard"))
            pick.source.reset();
    }
    if (unread_)
        Log::error(QStringLiteral("prefs"),
                   QStringLiteral("%1 could not be read; changes are kept for this run only").arg(d_->suite()));
    // Applies the stored colour mode once now; the connection below covers later changes of the
    // display options, and setColourMode those of the mode.
    showColours();
    // Connected with this object as the context: a change announced after it is gone reaches
    // nothing, and one announced on another thread is delivered on this object's thread.
    displayOptions_ = connect(&DisplayOptions::notifier(), &DisplayOptions::Notifier::changed, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        showColours();
    });
}

// QObject cuts its connections only after the members of this class are gone, so the one that
// leads to showColours is cut here first. The flush follows while batches_ and the store still
// exist.
Prefs::~Prefs() {
    disconnect(displayOptions_);
    flushWrites();
}

void Prefs::writeInBatches() {
    // A second call must not replace batches_, which may hold changes still waiting, nor connect
    // the flush to aboutToQuit twice.
    if (batches_)
        return;
    batches_ = std::make_unique<PrefsWrites>(d_);
    // The quit, SIGTERM's included, ends the main loop: what waits is written before it returns.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Prefs::flushWrites);
}

// Does nothing until writeInBatches has been called, as changes then go to the store directly and
// none wait.
void Prefs::flushWrites() {
    if (batches_)
        batches_->flush();
}

// An absent value removes the key. With batches, true means that the change was handed over, not
// that it has reached the store; without them it is the store's own answer.
bool Prefs::writeKey(const QString& key, const std::optional<QVariant>& value) {
    // Values made from defaults that stood in for an unread file would replace the stored lists.
    if (unread_)
        return false;
    if (batches_) {
        batches_->change(key, value);
        return true;
    }
    return value ? d_->set(key, *value) : d_->remove(key);
}

// The one path for a value that has a signal of its own. The member is set before its signal, so a
// listener that reads the preference sees the new value, and willChange goes out while the old one
// is still in place. An equal value is not filtered out: it is announced and written again. The
// result is false only for a forced key, where nothing happens at all; a write that fails or is
// refused still gives true, because the change in memory stands.
template <typename Value, typename Signal>
bool Prefs::publish(Value& member, const Value& value, Signal changed, const QString& key,
                    const std::optional<QVariant>& stored) {
    if (d_->isForced(key))
        return false;
    emit willChange();
    member = value;
    emit(this->*changed)(member);
    writeKey(key, stored);
    return true;
}

void Prefs::setRules(const TextMap& value) {
    publish(rules_, value, &Prefs::rulesChanged, PrefsKeys::rules, storedForm(value));
}

void Prefs::setRuleDates(const TimeMap& value) {
    publish(ruleDates_, value, &Prefs::ruleDatesChanged, PrefsKeys::ruleDates, storedForm(value));
}

void Prefs::setAppRules(const QList<AppRule>& value) {
    publish(appRules_, value, &Prefs::appRulesChanged, PrefsKeys::appRules, AppRule::encodeList(value));
}

void Prefs::setHideFromSharing(bool value) {
    publish(hideFromSharing_, value, &Prefs::hideFromSharingChanged, PrefsKeys::hideFromSharing, value);
}

void Prefs::setRoutingOff(bool value) {
    publish(routingOff_, value, &Prefs::routingOffChanged, PrefsKeys::routingOff, value);
}

void Prefs::setHoldToAsk(bool value) {
    publish(holdToAsk_, value, &Prefs::holdToAskChanged, PrefsKeys::holdToAsk, value);
}

void Prefs::setHiddenProfiles(const TextSet& value) {
    publish(hiddenProfiles_, value, &Prefs::hiddenProfilesChanged, PrefsKeys::hiddenProfiles, storedForm(value));
}

void Prefs::setDesktopApps(const TextSet& value) {
    publish(desktopApps_, value, &Prefs::desktopAppsChanged, PrefsKeys::desktopApps, storedForm(value));
}

void Prefs::setDesktopAppsOff(const TextSet& value) {
    publish(desktopAppsOff_, value, &Prefs::desktopAppsOffChanged, PrefsKeys::desktopAppsOff, storedForm(value));
}

void Prefs::setAppLookups(bool value) {
    publish(appLookups_, value, &Prefs::appLookupsChanged, PrefsKeys::appLookups, value);
}

// Does the steps of publish by hand, because what is kept in memory, what is written and whether
// anything is written can differ here. A rule without a finite time stays in appLinks_ if the
// bound allows, but is left out of the stored bytes.
void Prefs::setAppLinks(const QList<AppLink>& value) {
    // Past the bound the rules learned longest ago go; the rest keep their order.
    QList<AppLink> kept = value;
    if (kept.size() > appLinksAtMost) {
        // A time that is not finite counts as the oldest, so such rules are dropped first. It also
        // keeps NaN out of the comparison below, which would otherwise not be a valid ordering for
        // the sort.
        const auto timeOf = [](const AppLink& link) {
            return std::isfinite(link.learned) ? link.learned : -std::numeric_limits<double>::infinity();
        };
        // Sorts positions rather than rules, so the survivors can be copied in their original
        // order. With a bound of 2 and the times 5, 1, 3, the positions sort to 1, 2, 0; one is
        // over, position 1 is dropped, and the rules with times 5 and 3 remain in that order.
        std::vector<qsizetype> order(size_t(kept.size()));
        std::iota(order.begin(), order.end(), 0);
        // Stable, so among rules with equal times the one earlier in the list is dropped first.
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return timeOf(value[a]) < timeOf(value[b]); });
        const size_t over = size_t(kept.size() - appLinksAtMost);
        std::vector<bool> dropped(order.size(), false);
        for (size_t at = 0; at < over; ++at)
            dropped[size_t(order[at])] = true;
        kept.clear();
        for (qsizetype at = 0; at < value.size(); ++at) {
            if (!dropped[size_t(at)])
                kept.append(value[at]);
        }
    }
    // A rule whose time is not finite cannot be written as JSON; the others are kept rather than
    // losing the whole list with it.
    QList<AppLink> writable;
    for (const AppLink& link : kept) {
        if (std::isfinite(link.learned))
            writable.append(link);
    }
    const auto bytes = AppLink::encodeList(writable);
    if (d_->isForced(PrefsKeys::appLinks))
        return;
    emit willChange();
    appLinks_ = kept;
    emit appLinksChanged(appLinks_);
    // When the encoder gives nothing, the stored list stays as it was, while the members and
    // listeners already have the new one.
    if (bytes)
        writeKey(PrefsKeys::appLinks, *bytes);
}

void Prefs::setFirstRunDone(bool value) {
    publish(firstRunDone_, value, &Prefs::firstRunDoneChanged, PrefsKeys::firstRunDone, value);
}

// Announces nothing, neither willChange nor a signal of its own. An absent value removes the key,
// so that the next start reads no page again.
void Prefs::setSetupPage(const std::optional<QString>& value) {
    if (d_->isForced(PrefsKeys::setupPage))
        return;
    setupPage_ = value;
    writeKey(PrefsKeys::setupPage, value ? std::optional<QVariant>(*value) : std::nullopt);
}

void Prefs::setHotKeyCode(quint32 value) {
    // Widened to qint64 because readKeyNumber accepts LongLong and Double; a plain quint32 would
    // make a variant of type UInt, which reads as the fallback.
    publish(hotKeyCode_, value, &Prefs::hotKeyCodeChanged, PrefsKeys::hotKeyCode, qint64(value));
}

void Prefs::setHotKeyMods(quint32 value) {
    publish(hotKeyMods_, value, &Prefs::hotKeyModsChanged, PrefsKeys::hotKeyMods, qint64(value));
}

void Prefs::setHotKeyLabel(const QString& value) {
    publish(hotKeyLabel_, value, &Prefs::hotKeyLabelChanged, PrefsKeys::hotKeyLabel, value);
}

void Prefs::setUndoKeyCode(quint32 value) {
    publish(undoKeyCode_, value, &Prefs::undoKeyCodeChanged, PrefsKeys::undoKeyCode, qint64(value));
}

void Prefs::setUndoKeyMods(quint32 value) {
    publish(undoKeyMods_, value, &Prefs::undoKeyModsChanged, PrefsKeys::undoKeyMods, qint64(value));
}

void Prefs::setUndoKeyLabel(const QString& value) {
    publish(undoKeyLabel_, value, &Prefs::undoKeyLabelChanged, PrefsKeys::undoKeyLabel, value);
}

void Prefs::setClipKeyCode(quint32 value) {
    publish(clipKeyCode_, value, &Prefs::clipKeyCodeChanged, PrefsKeys::clipKeyCode, qint64(value));
}

void Prefs::setClipKeyMods(quint32 value) {
    publish(clipKeyMods_, value, &Prefs::clipKeyModsChanged, PrefsKeys::clipKeyMods, qint64(value));
}

void Prefs::setClipKeyLabel(const QString& value) {
    publish(clipKeyLabel_, value, &Prefs::clipKeyLabelChanged, PrefsKeys::clipKeyLabel, value);
}

namespace {

// Where a shortcut of each kind lives: its three members, their signals and their keys.
struct ShortcutSlot {
    // Pointers to members and signals, so setShortcut can run one sequence of steps for whichever
    // kind it is given.
    quint32 Prefs::*code;
    quint32 Prefs::*mods;
    QString Prefs::*label;
    void (Prefs::*codeChanged)(quint32);
    void (Prefs::*modsChanged)(quint32);
    void (Prefs::*labelChanged)(const QString&);
    // References, not copies: the key strings must outlive the slot.
    const QString& codeKey;
    const QString& modsKey;
    const QString& labelKey;
};

}

// Reads the members, so during setShortcut a listener can get a mixture of old and new parts until
// the label has been set.
HotKeys::Shortcut Prefs::shortcut(HotKeys::Kind kind) const {
    switch (kind) {
    case HotKeys::Kind::panel:
        return {hotKeyCode_, hotKeyMods_, hotKeyLabel_};
    case HotKeys::Kind::undo:
        return {undoKeyCode_, undoKeyMods_, undoKeyLabel_};
    case HotKeys::Kind::clip:
        return {clipKeyCode_, clipKeyMods_, clipKeyLabel_};
    }
    return {};
}

// Changes the three parts of a shortcut as one: a single forced key refuses all of them, and
// willChange goes out once. The parts are still set and announced in turn. At the code's signal
// the mask and label are the old ones, so the label's signal is the first at which shortcut
// returns the complete new value.
bool Prefs::setShortcut(HotKeys::Kind kind, const HotKeys::Shortcut& value) {
    const auto slot = [&]() -> ShortcutSlot {
        switch (kind) {
        case HotKeys::Kind::undo:
            return {&Prefs::undoKeyCode_,       &Prefs::undoKeyMods_,       &Prefs::undoKeyLabel_,
                    &Prefs::undoKeyCodeChanged, &Prefs::undoKeyModsChanged, &Prefs::undoKeyLabelChanged,
                    PrefsKeys::undoKeyCode,     PrefsKeys::undoKeyMods,     PrefsKeys::undoKeyLabel};
        case HotKeys::Kind::clip:
            return {&Prefs::clipKeyCode_,       &Prefs::clipKeyMods_,       &Prefs::clipKeyLabel_,
                    &Prefs::clipKeyCodeChanged, &Prefs::clipKeyModsChanged, &Prefs::clipKeyLabelChanged,
                    PrefsKeys::clipKeyCode,     PrefsKeys::clipKeyMods,     PrefsKeys::clipKeyLabel};
        // Leaves the switch for the return below it, which gives the lambda a result on every
        // path.
        case HotKeys::Kind::panel:
            break;
        }
        return {&Prefs::hotKeyCode_,       &Prefs::hotKeyMods_,       &Prefs::hotKeyLabel_,
                &Prefs::hotKeyCodeChanged, &Prefs::hotKeyModsChanged, &Prefs::hotKeyLabelChanged,
                PrefsKeys::hotKeyCode,     PrefsKeys::hotKeyMods,     PrefsKeys::hotKeyLabel};
    }();
    if (d_->isForced(slot.codeKey) || d_->isForced(slot.modsKey) || d_->isForced(slot.labelKey))
        return false;
    emit willChange();
    this->*slot.code = value.code;
    emit(this->*slot.codeChanged)(value.code);
    this->*slot.mods = value.mods;
    emit(this->*slot.modsChanged)(value.mods);
    this->*slot.label = value.label;
    emit(this->*slot.labelChanged)(value.label);
    // As writeKey: nothing goes over a file that could not be read; a batch holds all three.
    if (batches_) {
        writeKey(slot.codeKey, qint64(value.code));
        writeKey(slot.modsKey, qint64(value.mods));
        writeKey(slot.labelKey, value.label);
    } else if (!unread_) {
        // Hands all three to the store in one call rather than three. This does not pass through
        // writeKey, so unread_ has to be tested here.
        d_->set(QVariantMap{
            {slot.codeKey, qint64(value.code)}, {slot.modsKey, qint64(value.mods)}, {slot.labelKey, value.label}});
    }
    return true;
}

void Prefs::setProfileOrder(ProfileOrder value) {
    publish(profileOrder_, value, &Prefs::profileOrderChanged, PrefsKeys::profileOrder, rawValue(value));
}

void Prefs::setColourMode(ColourMode value) {
    // Does nothing more for a forced key. Otherwise willChange may go out twice: once from publish
    // for the mode, and again from showColours if the look differs as a result.
    if (publish(colourMode_, value, &Prefs::colourModeChanged, PrefsKeys::colorMode, rawValue(value)))
        showColours();
}

void Prefs::setReuseTabs(bool value) {
    publish(reuseTabs_, value, &Prefs::reuseTabsChanged, PrefsKeys::reuseTabs, value);
}

void Prefs::setCleanLinks(bool value) {
    // The list is fetched only when the switch is set to on and the key is not forced. Setting it
    // to on again while it is already on starts another refresh.
    if (publish(cleanLinks_, value, &Prefs::cleanLinksChanged, PrefsKeys::cleanLinks, value) && value)
        startRefresh(ListRefresh::cleanRules);
}

void Prefs::setExpandShortLinks(bool value) {
    // Follows the same rule as setCleanLinks, for the list of short links.
    if (publish(expandShortLinks_, value, &Prefs::expandShortLinksChanged, PrefsKeys::expandShortLinks, value) && value)
        startRefresh(ListRefresh::shortLinks);
}

void Prefs::setBrowserLinks(bool value) {
    publish(browserLinks_, value, &Prefs::browserLinksChanged, PrefsKeys::browserLinks, value);
}

void Prefs::setShowToast(bool value) {
    publish(showToast_, value, &Prefs::showToastChanged, PrefsKeys::showToast, value);
}

void Prefs::setBrowserLinkNotices(bool value) {
    publish(browserLinkNotices_, value, &Prefs::browserLinkNoticesChanged, PrefsKeys::browserLinkNotices, value);
}

void Prefs::setBrowserLinksFollowPath(bool value) {
    publish(browserLinksFollowPath_, value, &Prefs::browserLinksFollowPathChanged, PrefsKeys::browserLinksFollowPath,
            value);
}

void Prefs::setPageSearch(bool value) {
    publish(pageSearch_, value, &Prefs::pageSearchChanged, PrefsKeys::pageSearch, value);
}

void Prefs::setSpotlight(bool value) {
    publish(spotlight_, value, &Prefs::spotlightChanged, PrefsKeys::spotlight, value);
}

void Prefs::setLearned(const QList<Learned>& value) {
    // learned_ takes the list whole, while encodeList leaves out picks whose weight or time is not
    // finite, so those last for this run only.
    publish(learned_, value, &Prefs::learnedChanged, PrefsKeys::learned, Learned::encodeList(value));
}

// Sets the member with no signal, so a reader has to ask for the list again to notice a change.
void Prefs::setTakenBack(const QList<TakenBack>& value) {
    if (d_->isForced(PrefsKeys::takenBack))
        return;
    takenBack_ = value;
    // A record whose time is not finite cannot be written as JSON, and would lose the list.
    const auto encoded = [value]() -> std::optional<QVariant> {
        QList<TakenBack> writable;
        for (const TakenBack& record : value) {
            if (std::isfinite(record.time))
                writable.append(record);
        }
        return TakenBack::encodeList(writable);
    };
    // A move answers before this; in batches, the list is encoded where it is written too.
    if (batches_ && !unread_)
        batches_->change(PrefsKeys::takenBack, encoded);
    else
        writeKey(PrefsKeys::takenBack, encoded());
}

// Stored like the other maps but without any signal.
void Prefs::setBrowserVersions(const TextMap& value) {
    if (d_->isForced(PrefsKeys::browserVersions))
        return;
    browserVersions_ = value;
    writeKey(PrefsKeys::browserVersions, storedForm(value));
}

// Adds a record of the link and profile to the list, after dropping those that have aged out. The
// new record goes last, so the list stays in the order of recording and its front holds the
// earliest. The same link taken back twice gives two records.
void Prefs::tookBack(const QString& link, const Profile& profile) {
    const double now = Clock::now();
    QList<TakenBack> kept;
    kept.reserve(takenBack_.size() + 1);
    for (const TakenBack& record : takenBack_) {
        // A record exactly keepFor old is dropped. So is one whose time is NaN, as every
        // comparison with NaN is false.
        if (now - record.time < TakenBack::keepFor)
            kept.append(record);
    }
    kept.append(TakenBack{profile.key(), link, now});
    // Cuts from the front: a list that was full has one record too many after the append and loses
    // its first.
    if (kept.size() > TakenBack::keepAtMost)
        kept.remove(0, kept.size() - TakenBack::keepAtMost);
    setTakenBack(kept);
}

// Joins what the store holds now with what was set on this object, so an app told about in this
// run counts even if the store did not keep it.
TextSet Prefs::desktopAppsTold() const {
    return readTextSet(d_->value(PrefsKeys::desktopAppsTold)) | toldHere_;
}

// Replaces toldHere_ rather than adding to it, so the caller passes the full set. The write goes
// straight to the store and does not wait in a batch.
void Prefs::setDesktopAppsTold(const TextSet& value) {
    toldHere_ = value;
    d_->set(PrefsKeys::desktopAppsTold, storedForm(value));
}

// Asks the store at each call, as no member mirrors these entries. A value that is not a number
// reads as no entry.
std::optional<double> Prefs::appPageRead(const QString& host) const {
    const Stored stored = d_->value(PrefsKeys::appPageRead + host);
    if (stored && isNumber(*stored))
        return stored->toDouble();
    return std::nullopt;
}

// An entry is a map with the time under "at" and the encoded list under "apps". Both must be
// present and of the right type and the list must decode, or the whole entry reads as nothing. A
// missing key gives an invalid variant, which fails the type tests.
std::optional<Prefs::SiteApps> Prefs::siteApps(const QString& site) const {
    const Stored stored = d_->value(PrefsKeys::siteApps + site);
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = stored->toMap();
    const QVariant at = entry.value(QStringLiteral("at"));
    const auto data = readData(entry.value(QStringLiteral("apps")));
    if (!isNumber(at) || !data)
        return std::nullopt;
    auto apps = SiteApp::decodeList(*data);
    if (!apps)
        return std::nullopt;
    return SiteApps{at.toDouble(), std::move(*apps)};
}

// Each host has a key of its own, the prefix followed by the host, and the value is the time
// itself. Trimming after the write counts the new entry too.
void Prefs::setAppPageRead(const QString& host, double at) {
    d_->set(PrefsKeys::appPageRead + host, at);
    keepNewest(PrefsKeys::appPageRead, [](const QVariant& stored) -> std::optional<double> {
        if (isNumber(stored))
            return stored.toDouble();
        return std::nullopt;
    });
}

void Prefs::setSiteApps(const QString& site, const QList<SiteApp>& apps, double at) {
    d_->set(PrefsKeys::siteApps + site,
            QVariantMap{{QStringLiteral("at"), at}, {QStringLiteral("apps"), SiteApp::encodeList(apps)}});
    // The time sits inside the entry here, so it is taken from "at". toMap gives an empty map for
    // any other type, and the test below then yields no time.
    keepNewest(PrefsKeys::siteApps, [](const QVariant& stored) -> std::optional<double> {
        const QVariant fetched = stored.toMap().value(QStringLiteral("at"));
        if (stored.typeId() == QMetaType::QVariantMap && isNumber(fetched))
            return fetched.toDouble();
        return std::nullopt;
    });
}

// Removes the entries with the earliest times until at most siteEntriesAtMost keys with this
// prefix are left. It works on the map returned by all, so removing keys does not disturb the
// walk.
void Prefs::keepNewest(const QString& prefix, const std::function<std::optional<double>(const QVariant&)>& timeOf) {
    const QVariantMap all = d_->all();
    std::vector<std::pair<double, QString>> entries;
    // The map is sorted by key, so the keys that share the prefix stand together: the walk begins
    // at the first key not below it and stops at the first without it.
    for (auto entry = all.lowerBound(prefix); entry != all.end() && entry.key().startsWith(prefix); ++entry) {
        const auto time = timeOf(entry.value());
        // Entries without a usable time count as the oldest and go first. This also keeps NaN away
        // from the sort.
        entries.emplace_back(time && std::isfinite(*time) ? *time : -std::numeric_limits<double>::infinity(),
                             entry.key());
    }
    // Besides saving the sort, this return keeps the unsigned subtraction in the loop below from
    // wrapping round when there are fewer entries than the bound.
    if (qsizetype(entries.size()) <= siteEntriesAtMost)
        return;
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t at = 0; at < entries.size() - size_t(siteEntriesAtMost); ++at)
        d_->remove(entries[at].second);
}

// Works out the look from the mode and the system's display options and announces it if it
// differs. The mode is passed to Colours before the comparison, so it is applied even when nothing
// is announced, and listeners of lookChanged find it already in place.
void Prefs::showColours() {
    const ColourMode colours = resolved(colourMode_);
    Colours::setMode(colours);
    const DisplayOptions::Settings system = DisplayOptions::current();
    const Look now{colours, system.increaseContrast, system.reduceTransparency};
    // Only a real change is announced: the system tells of changes to settings we do not use.
    if (look_ == now)
        return;
    emit willChange();
    look_ = now;
    emit lookChanged(look_);
}
