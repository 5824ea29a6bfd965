/*
 * Keeps the application's state and tells listeners when it changes: the setters go through
 * publish, which emits a signal before and after the assignment. Installing an index drives much
 * of the rest, since setIndex shares it with other threads through Published, and reorder then
 * filters and sorts the profiles and moves the selection along. watch ties preference changes and
 * application switches to these steps, mostly through the main queue.
 */
#include "Store/Store.h"

#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Ranking/ProfileOrder.h"

#include <algorithm>
#include <limits>

namespace {

// Weak, so that this pointer never keeps a store alive past its last owner.
std::weak_ptr<Store> latest;   // main thread only

}

// The constructor is private, out of reach of std::make_shared, hence the plain new. Watching
// starts once the shared pointer owns the store.
std::shared_ptr<Store> Store::make(std::shared_ptr<Prefs> prefs, std::shared_ptr<World> world) {
    std::shared_ptr<Store> store(new Store(std::move(prefs), world ? std::move(world) : std::make_shared<World>()));
    latest = store;
    store->watch();
    return store;
}

std::shared_ptr<Store> Store::current() {
    return latest.lock();
}

// Minus infinity makes the time since the last check infinite, so no age limit can hold back the
// first one.
Store::Store(std::shared_ptr<Prefs> prefs, std::shared_ptr<World> world)
    : lastActive(Activation::frontmost()),
      prefs_(std::move(prefs)),
      world_(std::move(world)),
      openCheckedAt_(-std::numeric_limits<double>::infinity()) {
}

// QObject would drop these connections too, but only after the store's own members are gone;
// ending them here keeps a reaction from meeting destroyed members.
Store::~Store() {
    disconnect(watcher_);
    disconnect(switchesWatch_);
    disconnect(routingWatch_);
    disconnect(orderWatch_);
    disconnect(pagesWatch_);
    disconnect(hiddenWatch_);
}

// Each reaction runs on a later turn of the main queue, once the preference holds its new value,
// and only while the store lives.
void Store::watch() {
    const auto later = [this](void (Store::*work)()) {
        return [this, work] { MainQueue::post(this, [this, work] { (this->*work)(); }); };
    };
    // Published at once, for the verdicts made off the main thread.
    const auto publishSwitches = [this] { published_->setSwitches(prefs_->browserLinks(), prefs_->routingOff()); };
    // Publishes the starting values without waiting for a signal; until then the view holds false
    // for both.
    publishSwitches();
    switchesWatch_ = connect(prefs_.get(), &Prefs::browserLinksChanged, this, publishSwitches);
    routingWatch_ = connect(prefs_.get(), &Prefs::routingOffChanged, this, publishSwitches);
    orderWatch_ = connect(prefs_.get(), &Prefs::profileOrderChanged, this, later(&Store::reorder));
    hiddenWatch_ = connect(prefs_.get(), &Prefs::hiddenProfilesChanged, this, later(&Store::reorder));
    pagesWatch_ = connect(prefs_.get(), &Prefs::pageSearchChanged, this,
                          [this](bool on) { MainQueue::post(this, [this, on] { pageSearchSwitched(on); }); });
    watcher_ = connect(
        &Activation::notifier(), &Activation::Notifier::activated, this,
        [this](const std::optional<Activation::App>& app) { MainQueue::post(this, [this, app] { activated(app); }); });
}

void Store::activated(const std::optional<Activation::App>& app) {
    // Two programs without an identifier count as the same: neither can be told apart.
    if (app && app->bundleID != world_->bundleIdentifier())
        lastActive = app;
    // Runs for this program's own activation and for an absent app too; only lastActive is guarded
    // above.
    refreshOpen();
}

// Listeners to willChange still read the old value, listeners to the member's signal the new one.
// An equal value is announced as well, so a caller that wants to act only on a difference must
// compare first, as setQuery does.
template <typename Value, typename Signal>
void Store::publish(Value& member, const Value& value, Signal changed) {
    emit willChange();
    member = value;
    emit(this->*changed)(member);
}

// A binding writes the text it already holds back often; only a new text searches again.
void Store::setQuery(const QString& value) {
    const bool changed = value != query_;
    publish(query_, value, &Store::queryChanged);
    if (changed)
        updateResults();
}
void Store::setMode(const Mode& value) {
    publish(mode_, value, &Store::modeChanged);
}
void Store::setChoices(const QList<Choice>& value) {
    publish(choices_, value, &Store::choicesChanged);
}
void Store::setOtherMatches(const QStringList& value) {
    publish(otherMatches_, value, &Store::otherMatchesChanged);
}
void Store::setPagesFrom(std::optional<int> value) {
    publish(pagesFrom_, value, &Store::pagesFromChanged);
}
void Store::setMorePages(int value) {
    publish(morePages_, value, &Store::morePagesChanged);
}
void Store::setKeyMoves(int value) {
    publish(keyMoves_, value, &Store::keyMovesChanged);
}
void Store::setSelection(int value) {
    publish(selection_, value, &Store::selectionChanged);
}
void Store::setHomeShown(int value) {
    publish(homeShown_, value, &Store::homeShownChanged);
}
void Store::setHeadlineSite(const QString& value) {
    publish(headlineSite_, value, &Store::headlineSiteChanged);
}
void Store::setHeadline(const QString& value) {
    publish(headline_, value, &Store::headlineChanged);
}
void Store::setPickSource(const std::optional<QString>& value) {
    publish(pickSource_, value, &Store::pickSourceChanged);
}
void Store::setInstalled(const InstalledApps& value) {
    publish(installed_, value, &Store::installedChanged);
}
void Store::setNamed(const NamedApps& value) {
    publish(named_, value, &Store::namedChanged);
}
void Store::setVerified(const QList<Verified>& value) {
    publish(verified_, value, &Store::verifiedChanged);
}
void Store::setAlwaysUse(bool value) {
    publish(alwaysUse_, value, &Store::alwaysUseChanged);
}
void Store::setLastRoute(const std::optional<QString>& value) {
    publish(lastRoute_, value, &Store::lastRouteChanged);
}
void Store::setProblem(const std::optional<Problem>& value) {
    publish(problem_, value, &Store::problemChanged);
}
void Store::setFailed(const ProfilePtr& value) {
    publish(failed_, value, &Store::failedChanged);
}
void Store::setIndex(const IndexPtr& value) {
    // Shared before the announcement, so that a listener handing work to another thread finds the
    // new index there. reorder reads index_, so it must follow publish.
    published_->set(value, open_);
    publish(index_, value, &Store::indexChanged);
    reorder();
    installExtensionHost();
    findApps();
}
void Store::setProfiles(const Profiles& value) {
    publish(profiles_, value, &Store::profilesChanged);
}
void Store::setOpen(const OpenMap& value) {
    published_->set(index_, value);
    publish(open_, value, &Store::openChanged);
}

Store::Published::View Store::Published::view() const {
    std::lock_guard guard(lock_);
    return view_;
}

void Store::Published::set(const IndexPtr& index, const OpenMap& open) {
    // The map is copied before the lock is taken, which keeps the lock short; a view handed out
    // earlier keeps its own older map.
    auto openNow = std::make_shared<const OpenMap>(open);
    std::lock_guard guard(lock_);
    view_.index = index;
    view_.open = std::move(openNow);
}

void Store::Published::setSwitches(bool browserLinks, bool routingOff) {
    std::lock_guard guard(lock_);
    view_.browserLinks = browserLinks;
    view_.routingOff = routingOff;
}
void Store::setQueued(const QList<Queued>& value) {
    publish(queued_, value, &Store::queuedChanged);
}

std::vector<DesktopApps::Claim> Store::claims() const {
    return DesktopApps::claims(installed_);
}

std::optional<QString> Store::appSource() const {
    if (pickSource_ == QStringLiteral("clipboard"))
        return std::nullopt;
    return pickSource_;
}

int Store::openCount() const {
    return int(std::count_if(profiles_.begin(), profiles_.end(),
                             [this](const ProfilePtr& profile) { return open_.count(profile) > 0; }));
}

ProfilePtr Store::focused() const {
    if (profiles_.empty())
        return nullptr;
    // The selection can lie outside this list, as it also counts in choices: with 3 profiles, 7
    // falls back to the first.
    if (selection_ >= 0 && size_t(selection_) < profiles_.size())
        return profiles_[size_t(selection_)];
    return profiles_.front();
}

void Store::reorder() {
    if (!index_) {
        setProfiles({});
        return;
    }
    // Taken before the list changes, since the selection is only a position: with B focused at 1
    // in A, B, C, a new order B, A, C needs 0.
    const ProfilePtr wasFocused = focused();
    Profiles shown;
    for (const ProfilePtr& profile : index_->profiles()) {
        if (!prefs_->hiddenProfiles().contains(profile->key()))
            shown.push_back(profile);
    }
    const double now = Clock::now();
    setProfiles(ordered(shown, prefs_->profileOrder(), index_->usage(), open_, now, Clock::zoneOffset(now)));
    if (!wasFocused)
        return;
    // A focused profile that is gone leaves the number as it was: hiding B at 1 in A, B, C gives
    // A, C and focuses C, while hiding C at 2 falls back to A.
    const auto at = std::find(profiles_.begin(), profiles_.end(), wasFocused);
    if (at != profiles_.end())
        setSelection(int(at - profiles_.begin()));
}
