/*
 * Stands between the store and the views. A store signal first brings the affected list model up
 * to date, then goes out as one or more of this model's signals, and the property readers ask the
 * store afresh. Where the store has no value, they give an empty text, -1, 0 or an invalid value,
 * which QML can read. Choosing and opening are separate steps: choose works out which choice a
 * gesture means, and openChoice hands a choice to the store.
 */
#include "Interface/Models/StoreModel.h"

#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Ranking/Index.h"
#include "Store/Store.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <climits>

namespace Selection {

// C++ gives a remainder the sign of the dividend, so a negative one is lifted by n: selection 0,
// step -1, count 5 gives -1, then 4. A selection already outside is brought back too: 7 with step
// 1 and count 5 gives 3. A count of 0 would divide by zero.
int moved(int selection, int step, int count) {
    const qint64 n = count;
    const qint64 r = (qint64(selection) + qint64(step)) % n;
    return int(r < 0 ? r + n : r);
}

}

StoreModel::StoreModel(std::shared_ptr<Store> store, QObject* parent)
    : QObject(parent), store_(std::move(store)), profiles_(this), choices_(this) {
    Store* s = store_.get();
    // The lists are synced before the signal goes out, so a view reacting to it finds rows that
    // match the new index.
    connect(s, &Store::indexChanged, this, [this] {
        syncProfiles();
        syncChoices();
        emit indexChanged();
    });
    connect(s, &Store::modeChanged, this, [this] {
        emit modeChanged();
        emit clipboardChanged();
    });
    connect(s, &Store::queryChanged, this, &StoreModel::queryChanged);
    // The selected choice depends on the choices as well as the selection: the same position can
    // now hold another choice, so it is announced here even though the selection has not moved.
    connect(s, &Store::choicesChanged, this, [this] {
        syncChoices();
        emit selectedChoiceChanged();
        emit resultKeysChanged();
    });
    connect(s, &Store::failedChanged, this, &StoreModel::syncChoices);
    connect(s, &Store::selectionChanged, this, [this] {
        emit selectionChanged();
        emit focusedChanged();
        emit selectedChoiceChanged();
    });
    connect(s, &Store::keyMovesChanged, this, &StoreModel::keyMovesChanged);
    connect(s, &Store::homeShownChanged, this, [this] {
        emit homeShownChanged();
        emit clipboardChanged();
    });
    connect(s, &Store::headlineSiteChanged, this, &StoreModel::headlineSiteChanged);
    connect(s, &Store::headlineChanged, this, &StoreModel::headlineChanged);
    connect(s, &Store::otherMatchesChanged, this, &StoreModel::otherMatchesChanged);
    connect(s, &Store::pagesFromChanged, this, &StoreModel::pagesFromChanged);
    connect(s, &Store::morePagesChanged, this, &StoreModel::morePagesChanged);
    connect(s, &Store::problemChanged, this, &StoreModel::problemChanged);
    // The focused profile is found by its position, so a new set of profiles can change it while
    // the selection stays the same.
    connect(s, &Store::profilesChanged, this, [this] {
        syncProfiles();
        emit focusedChanged();
        emit openCountChanged();
    });
    connect(s, &Store::openChanged, this, [this] {
        syncProfiles();
        syncChoices();
        emit openCountChanged();
    });
    connect(s, &Store::pickSourceChanged, this, &StoreModel::pickSourceChanged);
    connect(s, &Store::queuedChanged, this, &StoreModel::queuedChanged);
    // The second connections to modeChanged and choicesChanged. Qt runs the slots of a signal in
    // the order they were connected, so the choices are already synced when pickTieChanged goes
    // out.
    connect(s, &Store::modeChanged, this, &StoreModel::pickTieChanged);
    connect(s, &Store::choicesChanged, this, &StoreModel::pickTieChanged);
    connect(s, &Store::alwaysUseChanged, this, &StoreModel::alwaysUseChanged);
    connect(s, &Store::lastRouteChanged, this, &StoreModel::lastRouteChanged);
    // Queued: the application keeps the pasteboard's text on the same signal, and it must have
    // done so before the views read it again.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui->clipboard(), &QClipboard::dataChanged, this, &StoreModel::clipboardChanged, Qt::QueuedConnection);
    // The signals tell only of later changes, so what the store already holds is read once here.
    syncProfiles();
    syncChoices();
}

StoreModel::~StoreModel() = default;

void StoreModel::syncChoices() {
    choices_.sync(*store_, Clock::now());
}

void StoreModel::syncProfiles() {
    profiles_.sync(*store_);
}

bool StoreModel::hasIndex() const {
    return store_->index() != nullptr;
}

QString StoreModel::noProfileLine() const {
    const IndexPtr& index = store_->index();
    return index && index->profiles().empty() ? Store::noProfileYet() : QString();
}

StoreModel::Mode StoreModel::mode() const {
    if (std::holds_alternative<Modes::Pick>(store_->mode()))
        return Mode::Pick;
    if (std::holds_alternative<Modes::Search>(store_->mode()))
        return Mode::Search;
    return Mode::Home;
}

ChoiceValue StoreModel::choose(Action action, int index, const ProfileValue& profile) {
    const Mode now = mode();
    // Return takes no notice of index and profile; it works from the selection and the focused
    // profile alone.
    if (action == Action::Return) {
        if (now != Mode::Home)
            return selectedChoice();
        // Without a copied link clipboardURL gives "", which choiceFor turns into a choice of the
        // profile alone.
        return choiceFor(focused(), clipboardURL());
    }
    switch (now) {
    case Mode::Home:
        // The one path here that changes state. The index defaults to -1, so a caller at home must
        // pass the tile's row, or -1 becomes the selection.
        setSelection(index);
        return ChoiceValue();
    case Mode::Search:
        // An empty profile has no first choice either; it goes on to choiceFor, which answers with
        // an invalid choice.
        if (const ChoiceValue first = firstChoiceOf(profile); first.valid())
            return first;
        return choiceFor(profile, QString());
    case Mode::Pick:
        return choiceFor(profile, pickUrl());
    }
    return ChoiceValue();
}

bool StoreModel::back() {
    if (mode() == Mode::Home)
        return false;
    showHome();
    return true;
}

QString StoreModel::pickUrl() const {
    const auto* pick = std::get_if<Modes::Pick>(&store_->mode());
    return pick ? pick->url : QString();
}

QString StoreModel::query() const {
    return store_->query();
}

void StoreModel::setQuery(const QString& value) {
    // Passed on even when the text is the same, unlike setSelection and setAlwaysUse, which drop
    // an equal value.
    store_->setQuery(value);
}

int StoreModel::selection() const {
    return store_->selection();
}

void StoreModel::setSelection(int value) {
    // Hovering a row writes the selection it may already hold; only a change is published.
    if (value != store_->selection())
        store_->setSelection(value);
}

int StoreModel::keyMoves() const {
    return store_->keyMoves();
}

int StoreModel::homeShown() const {
    return store_->homeShown();
}

QString StoreModel::headlineSite() const {
    return store_->headlineSite();
}

QString StoreModel::headline() const {
    return store_->headline();
}

QStringList StoreModel::otherMatches() const {
    return store_->otherMatches();
}

int StoreModel::pagesFrom() const {
    // The value for none is -1 because 0 is a real position: the pages may begin at the very first
    // choice.
    return store_->pagesFrom().value_or(-1);
}

int StoreModel::morePages() const {
    return store_->morePages();
}

bool StoreModel::hasProblem() const {
    return store_->problem().has_value();
}

int StoreModel::openCount() const {
    return store_->openCount();
}

ProfileValue StoreModel::focused() const {
    return ProfileValue(store_->focused());
}

ChoiceValue StoreModel::selectedChoice() const {
    const QList<Choice>& choices = store_->choices();
    const int at = store_->selection();
    // The selection can lie outside the choices, so it is checked before it is used: with three
    // choices, both -1 and 3 give an invalid choice.
    return at >= 0 && at < choices.size() ? ChoiceValue(choices[at]) : ChoiceValue();
}

void StoreModel::move(int step) {
    const bool home = std::holds_alternative<Modes::Home>(store_->mode());
    // The selection counts in profiles at home and in choices otherwise, so the step must wrap at
    // the length of the matching list.
    const qsizetype count = home ? qsizetype(store_->profiles().size()) : store_->choices().size();
    if (count <= 0)
        return;
    // Written straight to the store, without setSelection's check for an equal value. In a list of
    // one item the step leads back to 0, yet the key move below is still counted.
    store_->setSelection(Selection::moved(store_->selection(), step, int(std::min<qsizetype>(count, INT_MAX))));
    // Only its changes matter: past the largest int it wraps rather than overflows.
    store_->setKeyMoves(int(unsigned(store_->keyMoves()) + 1u));
}

void StoreModel::showHome() {
    store_->showHome();
}

void StoreModel::dismissProblem() {
    store_->dismissProblem();
}

QString StoreModel::clipboardURL() const {
    return store_->clipboardURL().value_or(QString());
}

ChoiceValue StoreModel::choiceFor(const ProfileValue& profile, const QString& url) const {
    if (!profile.profile())
        return ChoiceValue();
    // An empty text goes on as no link at all, so callers can pass clipboardURL's or pickUrl's
    // result without a check.
    return ChoiceValue(Choice::of(profile.profile(), url.isEmpty() ? std::nullopt : std::optional(url), QString()));
}

void StoreModel::openChoice(const ChoiceValue& choice, bool toast, bool privately) {
    if (choice.choice())
        store_->openChoice(*choice.choice(), toast, privately);
}

ProblemValue StoreModel::problem() const {
    return ProblemValue(store_->problem());
}

QString StoreModel::pickSource() const {
    return store_->pickSource().value_or(QString());
}

int StoreModel::queuedCount() const {
    // Cut off at the largest int, since a plain cast of a larger size would give a wrong count.
    return int(std::min<qsizetype>(store_->queued().size(), INT_MAX));
}

QString StoreModel::pickSite() const {
    return store_->pickSite().value_or(QString());
}

QString StoreModel::pickTie() const {
    return store_->pickTie().value_or(QString());
}

bool StoreModel::alwaysUse() const {
    return store_->alwaysUse();
}

void StoreModel::setAlwaysUse(bool value) {
    if (value != store_->alwaysUse())
        store_->setAlwaysUse(value);
}

bool StoreModel::hasLastRoute() const {
    return store_->lastRoute().has_value();
}

QString StoreModel::lastRoute() const {
    // This is "" both without a route and for a route with an empty account; hasLastRoute tells
    // the two apart.
    return store_->lastRoute().value_or(QString());
}

double StoreModel::builtAt() const {
    return store_->index() ? store_->index()->builtAt() : 0;
}

void StoreModel::refresh() {
    store_->refresh(0, Store::Priority::userInitiated);
}

QStringList StoreModel::resultKeys() const {
    QStringList keys;
    for (const Choice& choice : store_->choices()) {
        // Several choices can share a profile, and the first one sets its key's place: choices of
        // A, B and A give the keys A, B. Choices without a profile are passed over.
        if (choice.profile && !keys.contains(choice.profile->key()))
            keys.append(choice.profile->key());
    }
    return keys;
}

ChoiceValue StoreModel::firstChoiceOf(const ProfileValue& profile) const {
    if (!profile.profile())
        return ChoiceValue();
    for (const Choice& choice : store_->choices()) {
        // Compares the profile pointers, not the keys that resultKeys goes by.
        if (choice.profile == profile.profile())
            return ChoiceValue(choice);
    }
    return ChoiceValue();
}

bool StoreModel::isGuess(const ProfileValue& profile) const {
    // The profile is tested first, so the store is never asked about an empty one.
    return profile.profile() && store_->isGuess(profile.profile());
}

QVariantList StoreModel::topSites(const ProfileValue& profile, int limit) const {
    QVariantList sites;
    if (!store_->index() || !profile.profile())
        return sites;
    // Each site becomes a map, which QML reads as an object with named fields.
    for (const Index::TopSite& site : store_->index()->topSites(profile.profile(), limit))
        sites.append(QVariantMap{{QStringLiteral("site"), site.site},
                                 {QStringLiteral("url"), site.url},
                                 {QStringLiteral("visits"), site.visits}});
    return sites;
}

void StoreModel::chooseCopied(const QString& url) {
    // The link is handed over within this call, while the panel is requested from a posted task,
    // so the request comes after the pick.
    store_->pick(url, nullptr, QStringLiteral("clipboard"));
    // The store's to answer, even once this model has gone.
    MainQueue::post(store_.get(), [store = store_.get()] { store->requestPanel(); });
}
