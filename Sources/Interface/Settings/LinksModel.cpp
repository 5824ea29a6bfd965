/*
 * Answers what a page about opening links shows: switches, shortcut texts, desktop apps, and which
 * browser profiles have the extension. Switches and texts are read from the preferences when
 * asked, while the system's state is kept here from the last refresh. A refresh reads the cheap
 * parts at once, sends the disk and process reads to a background thread, and takes the result
 * back on the main queue through answered, which signals only a real difference. Calls that reach
 * outside go partly through a replaceable set of probes. Refreshing needs both the settings and
 * the live flag.
 */
#include "Interface/Settings/LinksModel.h"

#include "Bridge/BrowserExtension.h"
#include "Bridge/ExtensionSockets.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Links/Opener.h"
#include "Platform/AppIcon.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/PropertyList.h"
#include "Platform/SafariExtensions.h"
#include "Platform/SystemOffers.h"
#include "Store/Prefs.h"
#include "Store/Store.h"
#include "Store/SystemState.h"

#include <QDir>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace {

// The one slot for a test's replacements. It is handed out by reference, so setProbesForTesting
// writes the same object that probes() reads; empty means the standard probes apply.
std::optional<LinksModel::Probes>& testProbes() {
    static std::optional<LinksModel::Probes> probes;
    return probes;
}

// The standard set is built once, on the first call, but the test slot is looked at on each call,
// so a replacement counts from the next call on. Work that outlives a call copies the probes it
// needs, as refresh does, instead of keeping this reference.
const LinksModel::Probes& probes() {
    static const LinksModel::Probes standard = LinksModel::standardProbes();
    return testProbes() ? *testProbes() : standard;
}

// Whether Safari has our extension on: in the simulated world, an Extensions.plist under one of
// its profiles says so; elsewhere Safari's extension manager answers (no state counts as off).
bool safariExtensionOn(const QStringList& folders, bool simulated) {
    if (!simulated)
        return SafariExtensions::enabled(BrowserExtension::safariID()).value_or(false);
    const QString ours = BrowserExtension::safariID();
    for (const QString& folder : folders) {
        const QDir profiles(folder + QStringLiteral("/Profiles"));
        // A folder that does not exist gives an empty list, so a Safari without profiles simply
        // ends as off.
        for (const QString& name : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto plist =
                PropertyList::read(profiles.filePath(name) + QStringLiteral("/WebExtensions/Extensions.plist"));
            // An unreadable file or one whose root is no dictionary tells nothing about this
            // profile; the search goes on with the next, since one profile with the extension on
            // is enough.
            if (!plist || plist->typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entries = plist->toMap();
            for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
                // An entry that is no dictionary turns into an empty map here, and its missing
                // value then fails the type check. Only a real boolean counts: a number 1 or the
                // text "true" under Enabled does not. The key needs just to begin with our
                // identifier, so whatever follows it is ignored.
                const QVariant enabled = entry.value().toMap().value(QStringLiteral("Enabled"));
                if (entry.key().startsWith(ours) && enabled.typeId() == QMetaType::Bool && enabled.toBool())
                    return true;
            }
        }
    }
    return false;
}

}

LinksModel::Probes LinksModel::standardProbes() {
    Probes result;
    result.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    result.running = [] { return runningBundleIdentifiers(); };
    result.has = [](const Profile& profile) { return BrowserExtension::has(profile); };
    // Where the system has no Safari extension manager, the extension is never on here, also in
    // the simulated world, whose Safari files may say otherwise: settings and setup tell alike.
    result.safari = [](const QStringList& folders, bool simulated, std::function<void(bool)> answer) {
        // This answer comes before the call returns, on the caller's thread, while the other comes
        // later from a pool thread. A caller has to cope with both, which askSafari does by
        // posting either one to the main queue.
        if (!SystemOffers::safariExtension) {
            answer(false);
            return;
        }
        QThreadPool::globalInstance()->start(
            [folders, simulated, answer = std::move(answer)] { answer(safariExtensionOn(folders, simulated)); });
    };
    // The callback holds its own copy of the profile's key, so it needs nothing of this call when
    // the outcome arrives. Outcomes other than a failure pass without a word.
    result.open = [](const ProfilePtr& profile, const QString& url) {
        // The page or file is not shown in the log: only that it failed and where.
        Opener::open(profile, url, false, [name = profile->key()](const Opener::Outcome& outcome) {
            if (const auto* failed = std::get_if<Opener::Failed>(&outcome))
                Log::error(QStringLiteral("settings"),
                           QStringLiteral("The extension could not be opened in %1: %2").arg(name, failed->reason));
        });
    };
    result.scripting = SystemOffers::scripting;
    result.windowControl = SystemOffers::windowControl;
    return result;
}

void LinksModel::setProbesForTesting(std::optional<Probes> probes) {
    testProbes() = std::move(probes);
}

LinksModel::LinksModel(QObject* parent) : QObject(parent) {
}

void LinksModel::setSettings(SettingsModel* settings) {
    if (!replaceSettings(settings_, following_, settings))
        return;
    if (settings_) {
        Prefs& prefs = settings_->prefs();
        // A new index changes both the lists made from it and the state derived from it, such as
        // the profiles that lack the extension, so one signal of the settings feeds two here.
        following_ << connect(settings_, &SettingsModel::tabsChanged, this, &LinksModel::indexChanged);
        following_ << connect(settings_, &SettingsModel::tabsChanged, this, &LinksModel::stateChanged);
        // The loop's list takes pointers of one type, so a signal added here must have the same
        // signature as the others.
        for (auto signal :
             {&Prefs::routingOffChanged, &Prefs::showToastChanged, &Prefs::holdToAskChanged, &Prefs::reuseTabsChanged,
              &Prefs::cleanLinksChanged, &Prefs::expandShortLinksChanged, &Prefs::appLookupsChanged,
              &Prefs::browserLinksChanged, &Prefs::browserLinkNoticesChanged, &Prefs::browserLinksFollowPathChanged})
            following_ << connect(&prefs, signal, this, &LinksModel::switchesChanged);
        // Code and modifiers are followed separately because a shortcut's problem is looked up
        // from the pair: a change of either can make or clear it.
        for (auto signal : {&Prefs::undoKeyCodeChanged, &Prefs::undoKeyModsChanged, &Prefs::clipKeyCodeChanged,
                            &Prefs::clipKeyModsChanged})
            following_ << connect(&prefs, signal, this, &LinksModel::shortcutsChanged);
        // Read at once so that the signals below already carry the right value; refresh then
        // reports only a later change.
        isDefault_ = SystemState::isDefaultBrowser();
        // The first refresh: a turn later, once the view also said whether it only measures.
        QMetaObject::invokeMethod(this, &LinksModel::refresh, Qt::QueuedConnection);
    }
    // Sent when the settings are taken away too, so that the view reads the empty answers.
    emit settingsChanged();
    emit indexChanged();
    emit stateChanged();
    emit switchesChanged();
    emit shortcutsChanged();
}

// Only stores the part. The desktop rows depend on it but are made in updateDesktop, so they
// follow with the next refresh.
void LinksModel::setPart(const QString& part) {
    if (part_ == part)
        return;
    part_ = part;
    emit settingsChanged();
}

// Turning this on starts no refresh by itself; it lets the next one through. When it is set in the
// same turn as the settings, the queued first refresh already sees it.
void LinksModel::setLive(bool live) {
    if (live_ == live)
        return;
    live_ = live;
    emit settingsChanged();
}

bool LinksModel::scripting() const {
    return probes().scripting;
}

bool LinksModel::windowControl() const {
    return probes().windowControl;
}

std::shared_ptr<const Index> LinksModel::index() const {
    return settings_ ? settings_->index() : nullptr;
}

// Non-null exactly when there are settings, which is why callers that hold a result may use
// settings_ without another check.
Prefs* LinksModel::prefs() const {
    return settings_ ? &settings_->prefs() : nullptr;
}

QStringList LinksModel::chromium() const {
    QStringList result;
    if (const auto current = index()) {
        for (const BrowserPtr& browser : current->browsers()) {
            if (browser->family() == Family::chromium)
                result.append(browser->bundleID());
        }
    }
    return result;
}

std::vector<ProfilePtr> LinksModel::extensionProfiles() const {
    return SettingsTabs::extensionProfiles(index());
}

// Goes by the last background answer, so a profile new to the index counts as missing until the
// next answer has looked at it.
std::vector<ProfilePtr> LinksModel::missing() const {
    std::vector<ProfilePtr> result;
    for (const ProfilePtr& profile : extensionProfiles()) {
        if (!withExtension_.contains(profile->key()))
            result.push_back(profile);
    }
    return result;
}

bool LinksModel::safariProfiles() const {
    const auto current = index();
    return current && BrowserExtension::offeredInSafari(current->browsers());
}

void LinksModel::refresh() {
    if (!live_ || !settings_)
        return;
    // The old values are kept so that a change of either or both gives one signal, and an
    // unchanged state gives none.
    const bool wasDefault = isDefault_;
    const bool couldClick = mayClickMenus_;
    isDefault_ = SystemState::isDefaultBrowser();
    mayClickMenus_ = Opener::mayClickMenus();
    if (isDefault_ != wasDefault || mayClickMenus_ != couldClick)
        emit stateChanged();
    // This and the Safari question stand before the busy check, so they also run while a
    // background reading is still under way. Safari is asked again after a no, but no more once it
    // said yes.
    updateDesktop();
    if (safariProfiles() && !safariExtension_)
        askSafari();
    // A refresh that comes during a reading is dropped, not queued.
    if (busy_)
        return;

    // The disk and the process list are read off the main thread; one refresh at a time.
    busy_ = true;
    const Probes& probe = probes();
    QPointer<LinksModel> self(this);
    // Profiles, browser identifiers and both probes are copied into the work here on the main
    // thread, so the background thread touches no member of the model. The guarded pointer travels
    // along but is looked at only back on the main queue, where a model gone meanwhile is noticed.
    probe.background(
        [self, profiles = extensionProfiles(), chromium = chromium(), running = probe.running, has = probe.has] {
            Answer answer;
            for (const ProfilePtr& profile : profiles) {
                if (has(*profile))
                    answer.withExtension.append(profile->key());
            }
            // The process list is taken once for all browsers. Permission is asked about running
            // ones alone, and both lists grow together: with two of three browsers running, each
            // gets two entries in the same order.
            const QSet<QString> runs = running();
            for (const QString& id : chromium) {
                if (runs.contains(id)) {
                    answer.runningChromium.append(id);
                    answer.permissions.append(Opener::scriptPermission(id));
                }
            }
            MainQueue::post([self, answer = std::move(answer)] {
                if (self)
                    self->answered(answer);
            });
        });
}

void LinksModel::answered(const Answer& answer) {
    // Cleared before the comparison, since an unchanged answer returns early and would otherwise
    // block all later refreshes.
    busy_ = false;
    const LinksRows::Control control = LinksRows::control(answer.permissions);
    if (answer.withExtension == withExtension_ && answer.runningChromium == runningChromium_
        && control.mayRaise == control_.mayRaise && control.denied == control_.denied)
        return;
    withExtension_ = answer.withExtension;
    runningChromium_ = answer.runningChromium;
    control_ = control;
    emit stateChanged();
}

// Needs settings and an index. refresh makes sure of both: it returns without settings, and
// safariProfiles() is false without an index.
void LinksModel::askSafari() {
    if (safariAsking_)
        return;
    // Set before the probe runs and cleared on the main queue with the answer, so repeated
    // refreshes do not pile up questions while Safari's reply is pending.
    safariAsking_ = true;
    QStringList folders;
    for (const BrowserPtr& browser : index()->browsers()) {
        if (browser->family() == Family::safari)
            folders.append(browser->data());
    }
    QPointer<LinksModel> self(this);
    probes().safari(folders, settings_->facilities().simulated, [self](bool on) {
        MainQueue::post([self, on] {
            if (!self)
                return;
            self->safariAsking_ = false;
            if (on && !self->safariExtension_) {
                self->safariExtension_ = true;
                emit self->stateChanged();
            }
        });
    });
}

void LinksModel::updateDesktop() {
    // For a part other than "links" the list stays empty, which also clears rows shown before.
    // Without an index or a store the inputs keep their defaults.
    std::vector<LinksRows::DesktopRow> rows;
    if (part_ == QStringLiteral("links")) {
        LinksRows::DesktopInputs inputs;
        inputs.appLinks = settings_->prefs().appLinks();
        if (const auto current = index())
            inputs.appsAllowed = current->appsAllowed();
        if (const Store* store = settings_->store()) {
            inputs.claims = store->claims();
            inputs.verified = store->verified();
        }
        rows = LinksRows::desktopRows(inputs);
    }
    if (rows == rows_)
        return;
    rows_ = std::move(rows);
    emit desktopChanged();
}

QVariantList LinksModel::desktop() const {
    const Store* store = settings_ ? settings_->store() : nullptr;
    QVariantList result;
    for (const LinksRows::DesktopRow& row : rows_) {
        // A row with no shapes, claims or pages has nothing to turn on or off, so it gets the
        // description of an allowed app. The on value is read from the store at each call and is
        // not part of rows_.
        const bool switchable = !row.shapes.isEmpty() || !row.claimed.isEmpty() || !row.pages.isEmpty();
        result.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("desc"), switchable ? LinksRows::desc(row) : LinksRows::allowedDesc(row)},
            {QStringLiteral("switchable"), switchable},
            {QStringLiteral("on"), store && store->appOn(row.id)},
        });
    }
    return result;
}

QVariantMap LinksModel::switches() const {
    const Prefs* p = prefs();
    if (!p)
        return {};
    return {
        {QStringLiteral("routing"), !p->routingOff()},
        {QStringLiteral("showToast"), p->showToast()},
        {QStringLiteral("holdToAsk"), p->holdToAsk()},
        {QStringLiteral("reuseTabs"), p->reuseTabs()},
        {QStringLiteral("cleanLinks"), p->cleanLinks()},
        {QStringLiteral("expandShortLinks"), p->expandShortLinks()},
        {QStringLiteral("appLookups"), p->appLookups()},
        {QStringLiteral("browserLinks"), p->browserLinks()},
        {QStringLiteral("browserLinkNotices"), p->browserLinkNotices()},
        {QStringLiteral("browserLinksFollowPath"), p->browserLinksFollowPath()},
    };
}

// An unknown name finds no setter and changes nothing. Routing is stored as its opposite, so
// switching it on writes false to routingOff.
void LinksModel::setSwitch(const QString& name, bool on) {
    Prefs* p = prefs();
    if (!p)
        return;
    static const QHash<QString, void (Prefs::*)(bool)> setters{
        {QStringLiteral("showToast"), &Prefs::setShowToast},
        {QStringLiteral("holdToAsk"), &Prefs::setHoldToAsk},
        {QStringLiteral("cleanLinks"), &Prefs::setCleanLinks},
        {QStringLiteral("expandShortLinks"), &Prefs::setExpandShortLinks},
        {QStringLiteral("appLookups"), &Prefs::setAppLookups},
        {QStringLiteral("browserLinks"), &Prefs::setBrowserLinks},
        {QStringLiteral("browserLinkNotices"), &Prefs::setBrowserLinkNotices},
        {QStringLiteral("browserLinksFollowPath"), &Prefs::setBrowserLinksFollowPath},
    };
    if (name == QStringLiteral("routing")) {
        p->setRoutingOff(!on);
    } else if (name == QStringLiteral("reuseTabs")) {
        // Read before the write, because afterwards the old value is gone and the permission
        // question belongs only to the step from off to on.
        const bool was = p->reuseTabs();
        p->setReuseTabs(on);
        // Switching to an open tab needs every Chromium browser's permission, running or not.
        if (on && !was)
            Opener::askToScript(chromium());
    } else if (const auto setter = setters.value(name)) {
        (p->*setter)(on);
    }
}

// Leaves isDefault_ alone: what the system made of the request shows with the next refresh.
void LinksModel::makeDefault() {
    SystemState::makeDefaultBrowser();
}

// Covers just the browsers the last answer found running, unlike the reuseTabs switch, which asks
// for all Chromium browsers of the index.
void LinksModel::allow() {
    Opener::askToScript(runningChromium_);
}

void LinksModel::askAgain() {
    Opener::askAgain(runningChromium_);
}

// The same call refresh makes. Its result is dropped here, so mayClickMenus_ changes with the next
// refresh.
void LinksModel::askAccessibility() {
    Opener::mayClickMenus();
}

void LinksModel::setAppOn(const QString& id, bool on) {
    if (Store* store = settings_ ? settings_->store() : nullptr)
        store->setAppOn(id, on);
}

void LinksModel::addExtension(const QString& profileKey) {
    // The key is looked up again in the present index, so a row whose profile has vanished since
    // it was drawn does nothing, and neither does a profile without an extension link.
    const std::vector<ProfilePtr> profiles = extensionProfiles();
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const ProfilePtr& profile) { return profile->key() == profileKey; });
    if (found == profiles.end())
        return;
    if (const auto link = SettingsTabs::extensionLink(**found))
        probes().open(*found, *link);
}

// A problem with the shortcut takes the place of the usual description; without preferences there
// is no problem to look up and the usual text stands.
QString LinksModel::clipDesc() const {
    const Prefs* p = prefs();
    const QString problem = p ? settings_->hotKeyProblem(p->clipKeyCode(), p->clipKeyMods()) : QString();
    return !problem.isEmpty()
        ? problem
        : tr("Opens a copied link in the right profile, like a clicked one. It asks only when unsure.");
}

QString LinksModel::undoDesc() const {
    const Prefs* p = prefs();
    const QString problem = p ? settings_->hotKeyProblem(p->undoKeyCode(), p->undoKeyMods()) : QString();
    return !problem.isEmpty() ? problem
                              : tr("Sends the front Chrome tab to the profile you pick. Esc keeps it where it is.");
}

// The settings hear of it first, so that the descriptions read again on the signal ask for the
// problem after that.
void LinksModel::shortcutChanged() {
    if (settings_)
        settings_->hotKeyChanged();
    emit shortcutsChanged();
}

QString LinksModel::extensionBrowsers() const {
    return LinksRows::extensionBrowsers(extensionProfiles(), safariProfiles());
}

QString LinksModel::extensionNote() const {
    return LinksRows::extensionNote(missing());
}

QVariantList LinksModel::extensionGroups() const {
    // The hash has no order of its own, so this list keeps the browsers as they first appear among
    // the profiles.
    QStringList order;
    QHash<QString, std::vector<ProfilePtr>> byBrowser;
    for (const ProfilePtr& profile : extensionProfiles()) {
        const QString id = profile->browser().bundleID();
        if (!byBrowser.contains(id))
            order.append(id);
        byBrowser[id].push_back(profile);
    }
    QVariantList result;
    for (const QString& id : order) {
        // The lookup returns a copy, which this reference keeps alive for the whole turn of the
        // loop. It has at least one profile, since an identifier enters the order together with
        // its first one, so front() is valid.
        const std::vector<ProfilePtr>& profiles = byBrowser.value(id);
        const Browser& browser = profiles.front()->browser();
        // An app without an icon file is remembered with an empty text, so it is not looked up
        // again at each call either.
        if (!icons_.contains(id)) {
            const auto file = AppIcon::file(browser.app());
            icons_.insert(id, file ? QUrl::fromLocalFile(*file).toString() : QString());
        }
        // Profiles with the extension come first, each half in its old order: if B and C of A, B
        // and C have it, the rows are B, C, A and the count reads "2 of 3".
        QVariantList added;
        QVariantList lacking;
        for (const ProfilePtr& profile : profiles) {
            const bool has = withExtension_.contains(profile->key());
            (has ? added : lacking)
                .append(QVariantMap{{QStringLiteral("key"), profile->key()},
                                    {QStringLiteral("name"), profile->name()},
                                    {QStringLiteral("has"), has}});
        }
        result.append(QVariantMap{
            {QStringLiteral("bundleID"), id},
            {QStringLiteral("name"), browser.name()},
            {QStringLiteral("icon"), icons_.value(id)},
            {QStringLiteral("count"),
             Texts::fill(tr("%1 of %2"), {QString::number(added.size()), QString::number(profiles.size())})},
            {QStringLiteral("rows"), added + lacking},
        });
    }
    return result;
}
