/*
 * Leads through the setup's pages and keeps watch on the system's answers that they show. Pages,
 * titles and summary rows are worked out when asked, from the store, the preferences and the
 * answers held in members. start() refreshes at once and then about once a second: a refresh reads
 * some facts directly and sends three questions to the background, whose answers return to the
 * main thread and are announced by stateChanged. self_ is the sign of life for all this: stop()
 * resets it, after which waiting ticks and answers find nothing to act on and start() does
 * nothing.
 */
#include "Interface/Setup/SetupModel.h"

#include "Bridge/BrowserExtension.h"
#include "Bridge/ExtensionSockets.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Interface/Controls/ProfileValue.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Interface/Setup/SetupSummary.h"
#include "Links/BrowserTabs.h"
#include "Links/Opener.h"
#include "Platform/AppNotices.h"
#include "Platform/AppleEventsPermission.h"
#include "Platform/MainQueue.h"
#include "Platform/SafariExtensions.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowSystem.h"
#include "Store/HotKeys.h"
#include "Store/Prefs.h"
#include "Store/Store.h"
#include "Store/SystemState.h"

#include <QThreadPool>

#include <algorithm>

namespace {

// The pause between the end of one refresh and the start of the next, since a tick is scheduled
// after the refresh before it.
constexpr double tickSeconds = 1;
constexpr size_t bandSize = 6;

}

// runningApps, mayScript, hasExtension and safariExtension are called on a background thread by
// the ask methods, so they capture nothing and use no member of the model. A replacement for one
// of them has to bear being called there too.
SetupModel::Facilities SetupModel::Facilities::system() {
    Facilities made;
    made.diskAccess = [] { return SystemState::hasFullDiskAccess(); };
    made.isDefault = [] { return SystemState::isDefaultBrowser(); };
    made.mayClick = [] { return WindowSystem::current()->trusted(); };
    made.runningApps = [] { return runningBundleIdentifiers(); };
    made.mayScript = [](const QString& bundleID) {
        // Whatever answer is not plainly allowed counts as no.
        return AppleEventsPermission::determine(bundleID, false) == AppleEventsPermission::allowed;
    };
    made.hasExtension = [](const Profile& profile) { return BrowserExtension::has(profile); };
    made.safariExtension = [] { return SafariExtensions::enabled(BrowserExtension::safariID()); };
    made.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    made.askToScript = [](const QStringList& bundleIDs) { Opener::askToScript(bundleIDs); };
    made.open = [](const ProfilePtr& profile, const QString& link) {
        Opener::open(profile, link, false, [](const Opener::Outcome&) {});
    };
    return made;
}

SetupModel::SetupModel(Store& store, Prefs& prefs, Facilities facilities, QObject* parent)
    : QObject(parent),
      store_(store),
      prefs_(prefs),
      facilities_(std::move(facilities)),
      self_(std::make_shared<SetupModel*>(this)) {
    // go() stores the page at each step, so a setup opened again starts from the page last
    // reached. It goes into start_, not picked_, because the user has picked nothing in this run
    // yet.
    if (prefs_.setupPage())
        start_ = SetupPages::pageFromRaw(*prefs_.setupPage());
    // Read here so that the first refresh has true values to compare with: disk access that was
    // granted before the setup opened is not taken for a new grant.
    diskAccess_ = facilities_.diskAccess();
    isDefault_ = facilities_.isDefault();
    mayClick_ = facilities_.mayClick();
    loginItem_ = SystemState::launchesAtLogin();
    connect(&store_, &Store::indexChanged, this, &SetupModel::changed);
    connect(&store_, &Store::profilesChanged, this, &SetupModel::changed);
    connect(&prefs_, &Prefs::hotKeyLabelChanged, this, &SetupModel::changed);
    connect(&prefs_, &Prefs::lookChanged, this, &SetupModel::lookChanged);
    connect(&prefs_, &Prefs::pageSearchChanged, this, &SetupModel::summaryChanged);
    // changed and stateChanged both lead on to summaryChanged, so a method that emits one of them
    // need not announce the summary too.
    connect(this, &SetupModel::changed, this, &SetupModel::summaryChanged);
    connect(this, &SetupModel::stateChanged, this, &SetupModel::summaryChanged);
}

// Without this, a waiting tick or a late answer could still reach the destroyed model.
SetupModel::~SetupModel() {
    stop();
}

std::vector<SetupModel::Page> SetupModel::pageList() const {
    return SetupPages::pages(live() ? store_.index() : nullptr, facilities_.offers);
}

// Worked out from the present list at each call, because the pages depend on the index, which can
// change while the window is open.
SetupModel::Page SetupModel::current() const {
    return SetupPages::current(pageList(), picked_, start_);
}

QStringList SetupModel::pages() const {
    QStringList result;
    for (Page each : pageList())
        result.append(SetupPages::rawValue(each));
    return result;
}

QString SetupModel::page() const {
    return SetupPages::rawValue(current());
}

int SetupModel::position() const {
    return SetupPages::position(pageList(), current());
}

QString SetupModel::title() const {
    return SetupPages::title(current(), extensionBrowsers());
}

QString SetupModel::subtitle() const {
    if (!live())
        return {};
    return SetupPages::subtitle(current(), found(), HotKeys::keyText(prefs_.shortcut(HotKeys::Kind::panel)),
                                isDefault_);
}

QString SetupModel::found() const {
    if (!live())
        return {};
    return SetupPages::found(store_.profiles(), store_.index() != nullptr);
}

// An empty list counts only once there is an index; before that it just means that the profiles
// have not been read.
bool SetupModel::noProfiles() const {
    return live() && store_.index() && store_.profiles().empty();
}

QString SetupModel::extensionBrowsers() const {
    return SetupPages::extensionBrowsers(extensionProfiles());
}

std::vector<ProfilePtr> SetupModel::extensionProfiles() const {
    return SettingsTabs::extensionProfiles(live() ? store_.index() : nullptr);
}

QVariantList SetupModel::bandProfiles() const {
    QVariantList result;
    if (!live())
        return result;
    for (const ProfilePtr& profile : store_.profiles()) {
        if (size_t(result.size()) == bandSize)
            break;
        result.append(QVariant::fromValue(ProfileValue(profile)));
    }
    return result;
}

QStringList SetupModel::withExtension() const {
    // A set has no fixed order, so the keys are sorted to give the same list for the same set.
    QStringList keys(withExtension_.begin(), withExtension_.end());
    keys.sort();
    return keys;
}

QVariantList SetupModel::summary() const {
    QVariantList result;
    if (!live())
        return result;
    const auto index = store_.index();
    SetupSummary::Facts facts;
    facts.diskAccess = diskAccess_;
    facts.safariBlocked = safariBlocked_;
    facts.isDefault = isDefault_;
    // hasChromium looks at the browsers in the index, while mayScript_ is the last answer about
    // those that were running. With none running, the first can be true and the second false.
    facts.hasChromium = !chromium().isEmpty();
    facts.mayScript = mayScript_;
    facts.mayClick = mayClick_;
    facts.extensionProfiles = extensionProfiles();
    facts.withExtension = withExtension_;
    facts.offeredInSafari = index && BrowserExtension::offeredInSafari(index->browsers());
    facts.safariExtension = safariExtension_;
    facts.pageSearch = prefs_.pageSearch();
    facts.offers = facilities_.offers;
    for (const SetupSummary::Row& row : SetupSummary::rows(facts))
        result.append(QVariantMap{{QStringLiteral("label"), row.label},
                                  {QStringLiteral("text"), row.text},
                                  {QStringLiteral("ok"), row.ok},
                                  {QStringLiteral("divider"), row.divider}});
    return result;
}

QVariantList SetupModel::extensionRows() const {
    QVariantList result;
    const std::vector<ProfilePtr> profiles = extensionProfiles();
    // The browser's name is given only when the profiles belong to more than one browser: three
    // profiles of a single browser get an empty text there.
    const bool named = SetupPages::extensionBrowserNames(profiles).size() > 1;
    for (const ProfilePtr& profile : profiles)
        result.append(QVariantMap{{QStringLiteral("key"), profile->key()},
                                  {QStringLiteral("profile"), QVariant::fromValue(ProfileValue(profile))},
                                  {QStringLiteral("name"), profile->name()},
                                  {QStringLiteral("browser"), named ? profile->browser().name() : QString()}});
    return result;
}

QString SetupModel::extensionStatus() const {
    const std::vector<ProfilePtr> profiles = extensionProfiles();
    // Counts within the present profiles instead of taking the size of withExtension_, which can
    // still hold the key of a profile that left the index since the last answer.
    const auto added = std::count_if(profiles.begin(), profiles.end(),
                                     [this](const ProfilePtr& each) { return withExtension_.contains(each->key()); });
    if (size_t(added) == profiles.size())
        return tr("Added in every profile.");
    const int all = int(profiles.size());
    // The total goes to tr as %n, which picks the plural form; the number added is filled in
    // afterwards. Two of three profiles give "Added in 2 of 3 profiles."
    return Texts::fill(tr("Added in %1 of %n profiles.", nullptr, all), {QString::number(added)});
}

void SetupModel::addExtension(const QString& key) const {
    if (!live() || !facilities_.open)
        return;
    // The key is looked up in the present list, so one whose profile has gone opens nothing. The
    // search ends at the match, even when that profile has no link.
    for (const ProfilePtr& profile : extensionProfiles()) {
        if (profile->key() != key)
            continue;
        if (const auto link = SettingsTabs::extensionLink(*profile))
            facilities_.open(profile, *link);
        return;
    }
}

QString SetupModel::accessibilityText() const {
    const auto index = live() ? store_.index() : nullptr;
    const bool safariProfiles = index && BrowserExtension::offeredInSafari(index->browsers());
    if (safariProfiles)
        return tr("Brings a profile's open window forward when you pick it, instead of opening another, and opens "
                  "links in the right Safari profile (File › New Window).");
    return tr("Brings a profile's open window forward when you pick it, instead of opening another.");
}

void SetupModel::makeDefaultBrowser() const {
    if (live())
        SystemState::makeDefaultBrowser();
}

QObject* SetupModel::prefsObject() const {
    return &prefs_;
}

QStringList SetupModel::chromium() const {
    return live() ? SetupPages::chromium(store_.index()) : QStringList();
}

void SetupModel::askToScript() const {
    // Uses the running browsers from the last background answer, so one started since then is not
    // asked about yet, and before the first answer nothing is asked.
    if (live() && !runningChromium_.isEmpty() && facilities_.askToScript)
        facilities_.askToScript(runningChromium_);
}

void SetupModel::setLoginItem(bool on) {
    if (!live())
        return;
    // Takes the state that the call gives back, not the one wished for, so the view follows the
    // outcome if the two differ.
    loginItem_ = SystemState::switchLaunchAtLogin(on, loginProblem_);
    emit loginChanged();
}

bool SetupModel::forced(const QString& key) const {
    return live() && prefs_.d().isForced(key);
}

QString SetupModel::hotKeyProblem(quint32 keyCode, quint32 modifiers) const {
    // A missing function and a shortcut without a problem both give an empty text.
    return hotKeyProblem_ ? hotKeyProblem_(keyCode, modifiers).value_or(QString()) : QString();
}

// Changes the starting page alone; picked_ and the stored page stay as they are.
void SetupModel::startAt(Page page) {
    start_ = page;
    emit changed();
}

void SetupModel::go(int step) {
    if (!live())
        return;
    // The step counts from the page now shown. The page itself is kept, not its position, so the
    // choice still means the same page when the list grows or shrinks.
    const Page next = SetupPages::stepped(pageList(), current(), step);
    picked_ = next;
    prefs_.setSetupPage(SetupPages::rawValue(next));
    emit changed();
}

void SetupModel::finish(bool settingsNext) {
    emit finished(settingsNext);
}

void SetupModel::start() {
    // A second start would set off a second chain of ticks beside the first. After stop() there is
    // no self_, so the model cannot be started again.
    if (started_ || !self_)
        return;
    started_ = true;
    refresh();
    tick();
}

void SetupModel::shortcutStored() {
    emit hotKeyChanged();
}

void SetupModel::stop() {
    // Makes a second call harmless, which the destructor relies on when the setup was stopped
    // before.
    if (!live())
        return;
    // Dropping the shared pointer is what cancels the waiting work: ticks and answers hold weak
    // pointers to it, and their lock() fails from here on.
    self_.reset();
    disconnect(&store_, nullptr, this, nullptr);
    disconnect(&prefs_, nullptr, this, nullptr);
}

void SetupModel::tick() {
    // Runs once and schedules its successor itself. The weak pointer keeps nothing alive while it
    // waits. If the refresh leads to stop(), the next tick is scheduled with an empty pointer and
    // the chain ends there.
    MainQueue::after(tickSeconds, [weak = std::weak_ptr<SetupModel*>(self_)] {
        if (const auto self = weak.lock()) {
            (*self)->refresh();
            (*self)->tick();
        }
    });
}

void SetupModel::refresh() {
    if (!live())
        return;
    // Kept so that the step from no access to access can be told apart from access that was there
    // before; an unchanged grant alone does not have the browsers' files read again each second.
    const bool before = diskAccess_;
    diskAccess_ = facilities_.diskAccess();
    // The browsers' files are read again once access is granted, and while Safari's history was
    // still unreadable.
    if ((diskAccess_ && !before) || safariBlocked_)
        emit AppNotices::center().folderGranted();
    safariBlocked_ = false;
    const bool wasDefault = isDefault_;
    isDefault_ = facilities_.isDefault();
    mayClick_ = facilities_.mayClick();
    emit stateChanged();
    // The last page's sentence follows the default browser.
    if (isDefault_ != wasDefault)
        emit changed();
    // Each of the three skips its turn while its earlier question is unanswered, so an answer
    // slower than a tick does not pile up work.
    askScript();
    askExtensions();
    askSafari();
}

template <typename Answer>
void SetupModel::ask(std::function<Answer()> work, std::function<void(SetupModel&, Answer)> answer) {
    // work runs in the background and gets no access to the model, so it has to bring copies of
    // what it needs. answer runs on the main thread and is given the model as an argument, and
    // only if the weak pointer can still be locked; an answer that arrives after stop() is
    // dropped.
    facilities_.background(
        [weak = std::weak_ptr<SetupModel*>(self_), work = std::move(work), answer = std::move(answer)]() mutable {
            Answer result = work();
            MainQueue::post([weak, answer = std::move(answer), result = std::move(result)] {
                if (const auto self = weak.lock())
                    answer(**self, result);
            });
        });
}

void SetupModel::askScript() {
    if (askingScript_)
        return;
    askingScript_ = true;
    struct Answer {
        QStringList running;
        bool allowed = false;
    };
    // The browser list and both functions are copied here on the main thread, because the work may
    // not read the store or the facilities later.
    ask<Answer>(
        [chromium = SetupPages::chromium(store_.index()), running = facilities_.runningApps,
         allowed = facilities_.mayScript] {
            Answer result;
            // Without a Chromium browser the running applications are not looked up, and the
            // answer stays empty and not allowed.
            if (chromium.isEmpty())
                return result;
            const QSet<QString> now = running();
            for (const QString& bundleID : chromium) {
                if (now.contains(bundleID))
                    result.running.append(bundleID);
            }
            // all_of is true for an empty list, so the list is tested first: no running browser
            // means not allowed. With two running and one of them permitted the answer is false; a
            // browser that is not running has no say.
            result.allowed =
                !result.running.isEmpty() && std::all_of(result.running.begin(), result.running.end(), allowed);
            return result;
        },
        [](SetupModel& model, Answer answer) {
            // Cleared with the answer, which lets the next refresh ask again.
            model.askingScript_ = false;
            model.mayScript_ = answer.allowed;
            model.runningChromium_ = std::move(answer.running);
            emit model.stateChanged();
        });
}

void SetupModel::askExtensions() {
    if (askingExtensions_)
        return;
    askingExtensions_ = true;
    ask<QSet<QString>>(
        [profiles = extensionProfiles(), has = facilities_.hasExtension] {
            QSet<QString> keys;
            for (const ProfilePtr& profile : profiles) {
                if (has(*profile))
                    keys.insert(profile->key());
            }
            return keys;
        },
        [](SetupModel& model, QSet<QString> answer) {
            model.askingExtensions_ = false;
            // The whole set is replaced, so a profile whose extension was removed drops out as
            // well.
            model.withExtension_ = std::move(answer);
            emit model.stateChanged();
        });
}

void SetupModel::askSafari() {
    const auto index = store_.index();
    // Once the extension was found on, it is not asked about again in this run. The question is
    // also left out when the setup does not offer the extension, when there is no index, in a
    // simulated run, and when the browsers give no place for it in Safari.
    if (askingSafari_ || safariExtension_ || !facilities_.offers.safariExtension || !index || facilities_.simulated
        || !BrowserExtension::offeredInSafari(index->browsers()))
        return;
    askingSafari_ = true;
    ask<std::optional<bool>>([state = facilities_.safariExtension] { return state(); },
                             [](SetupModel& model, std::optional<bool> answer) {
                                 model.askingSafari_ = false;
                                 // No answer counts as off, and since only true ends the asking,
                                 // the next refresh tries again.
                                 model.safariExtension_ = answer.value_or(false);
                                 emit model.stateChanged();
                             });
}
