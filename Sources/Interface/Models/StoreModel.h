#pragma once

#include "Interface/Controls/ProfileValue.h"
#include "Interface/Models/ChoiceList.h"
#include "Interface/Models/ChoiceValue.h"
#include "Interface/Models/ProblemValue.h"
#include "Interface/Models/ProfileList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Store;

// The store as the views read it: a property for each published member they show, each
// announced when the store announces it, the profiles and choices as list models changed in
// place, and the operations the views call. The views hold no state of the store's. Main thread
// only; it keeps the store alive.
class StoreModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application around its store")

    Q_PROPERTY(bool hasIndex READ hasIndex NOTIFY indexChanged)
    // The panel's mode; pickUrl is the link being picked ("" in the other modes).
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString pickUrl READ pickUrl NOTIFY modeChanged)
    // The search text; writing a new text searches again.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // In profiles at home, in choices otherwise; not kept inside either.
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int keyMoves READ keyMoves NOTIFY keyMovesChanged)
    Q_PROPERTY(int homeShown READ homeShown NOTIFY homeShownChanged)
    Q_PROPERTY(QString headlineSite READ headlineSite NOTIFY headlineSiteChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged)
    Q_PROPERTY(QStringList otherMatches READ otherMatches NOTIFY otherMatchesChanged)
    // Where page results begin among the choices; -1 without pages.
    Q_PROPERTY(int pagesFrom READ pagesFrom NOTIFY pagesFromChanged)
    Q_PROPERTY(int morePages READ morePages NOTIFY morePagesChanged)
    Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY problemChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
    // The profile at the selection, else the first; empty without profiles.
    Q_PROPERTY(ProfileValue focused READ focused NOTIFY focusedChanged)
    // The choice at the selection; empty (not valid) when the selection lies outside the choices.
    Q_PROPERTY(ChoiceValue selectedChoice READ selectedChoice NOTIFY selectedChoiceChanged)
    // The keys of the profiles that have a choice, in the choices' order, each once.
    Q_PROPERTY(QStringList resultKeys READ resultKeys NOTIFY resultKeysChanged)
    // The web link on the pasteboard, "" for none: clipboardURL as a property, announced when the
    // pasteboard changes and whenever the panel goes home, so that a binding follows it.
    Q_PROPERTY(QString clipboardLink READ clipboardURL NOTIFY clipboardChanged)
    Q_PROPERTY(ProfileList* profiles READ profiles CONSTANT)
    // What the rail says while the index knows no profile at all (Store::noProfileYet()); "" before
    // the first index and once a profile is known.
    Q_PROPERTY(QString noProfileLine READ noProfileLine NOTIFY indexChanged)
    // The problem the banner shows; not valid without one.
    Q_PROPERTY(ProblemValue problem READ problem NOTIFY problemChanged)
    // Where the link being picked came from ("clipboard" for a copied one); "" for nowhere known.
    Q_PROPERTY(QString pickSource READ pickSource NOTIFY pickSourceChanged)
    // How many links wait behind the one being picked.
    Q_PROPERTY(int queuedCount READ queuedCount NOTIFY queuedChanged)
    // The site of the link being picked and the note when its first two choices tie; "" for none.
    Q_PROPERTY(QString pickSite READ pickSite NOTIFY pickTieChanged)
    Q_PROPERTY(QString pickTie READ pickTie NOTIFY pickTieChanged)
    // The picker's always-use box.
    Q_PROPERTY(bool alwaysUse READ alwaysUse WRITE setAlwaysUse NOTIFY alwaysUseChanged)
    // The last routed link's account; an empty one is still one.
    Q_PROPERTY(bool hasLastRoute READ hasLastRoute NOTIFY lastRouteChanged)
    Q_PROPERTY(QString lastRoute READ lastRoute NOTIFY lastRouteChanged)
    // When the index was built, in seconds since 1970; 0 without one.
    Q_PROPERTY(double builtAt READ builtAt NOTIFY indexChanged)
    Q_PROPERTY(ChoiceList* choices READ choices CONSTANT)

public:
    // The store's mode as the views tell it apart (QML reads only capitalised enumerators).
    enum class Mode { Home, Search, Pick };
    Q_ENUM(Mode)
    // What the user does in the panel. The rules, one per mode, are choose's and back's:
    //           Home                            Search                            Pick
    // Tile      selects the profile             its first result, else the        the link being
    //                                           profile alone                     picked, there
    // Return    the focused profile, with the   the selected result               the selected result
    //           copied link when there is one
    // Escape    closes the panel                back home                         back home
    enum class Action { Tile, Return };
    Q_ENUM(Action)

    explicit StoreModel(std::shared_ptr<Store> store, QObject* parent = nullptr);
    ~StoreModel() override;

    Store& store() const { return *store_; }

    bool hasIndex() const;
    QString noProfileLine() const;
    Mode mode() const;
    QString pickUrl() const;
    QString query() const;
    void setQuery(const QString& value);
    int selection() const;
    void setSelection(int value);
    int keyMoves() const;
    int homeShown() const;
    QString headlineSite() const;
    QString headline() const;
    QStringList otherMatches() const;
    int pagesFrom() const;
    int morePages() const;
    bool hasProblem() const;
    int openCount() const;
    ProfileValue focused() const;
    ChoiceValue selectedChoice() const;
    QStringList resultKeys() const;
    ProfileList* profiles() { return &profiles_; }
    ProblemValue problem() const;
    QString pickSource() const;
    int queuedCount() const;
    QString pickSite() const;
    QString pickTie() const;
    bool alwaysUse() const;
    void setAlwaysUse(bool value);
    bool hasLastRoute() const;
    QString lastRoute() const;
    double builtAt() const;
    ChoiceList* choices() { return &choices_; }

    // The choice a tile (the profile at index) or Return opens in the current mode; not valid
    // when there is nothing to open (a tile at home selects its profile instead).
    Q_INVOKABLE ChoiceValue choose(Action action, int index = -1, const ProfileValue& profile = {});
    // Escape: back home from a search or the picker; false at home, where the panel closes.
    Q_INVOKABLE bool back();
    // Moves the selection one step (+1 or -1, wrapping) through the profiles at home and the
    // choices otherwise, and counts a keyboard move; nothing in an empty list.
    Q_INVOKABLE void move(int step);
    Q_INVOKABLE void showHome();
    Q_INVOKABLE void dismissProblem();
    // The web link on the pasteboard; "" for none.
    Q_INVOKABLE QString clipboardURL() const;
    // A choice the panel makes: the profile, the link ("" for none), nothing else.
    Q_INVOKABLE ChoiceValue choiceFor(const ProfileValue& profile, const QString& url) const;
    // Opens a choice through the store; an empty choice opens nothing.
    Q_INVOKABLE void openChoice(const ChoiceValue& choice, bool toast, bool privately);
    // Builds the index anew now, unless a build is running.
    Q_INVOKABLE void refresh();
    // The first choice, in list order, of this very profile; empty when it has none.
    Q_INVOKABLE ChoiceValue firstChoiceOf(const ProfileValue& profile) const;
    // Whether the profile's ranking is a guess (some of its files could not be read).
    Q_INVOKABLE bool isGuess(const ProfileValue& profile) const;
    // The profile's most visited sites in the current index, at most limit, as {site, url,
    // visits} objects; none without an index.
    Q_INVOKABLE QVariantList topSites(const ProfileValue& profile, int limit) const;
    // Hands a copied link to the picker (source "clipboard"; once an index exists), then shows
    // the panel on a later turn of the main queue, while the store lives.
    Q_INVOKABLE void chooseCopied(const QString& url);

signals:
    void indexChanged();
    void modeChanged();
    void queryChanged();
    void selectionChanged();
    void keyMovesChanged();
    void homeShownChanged();
    void headlineSiteChanged();
    void headlineChanged();
    void otherMatchesChanged();
    void pagesFromChanged();
    void morePagesChanged();
    void problemChanged();
    void openCountChanged();
    void focusedChanged();
    void selectedChoiceChanged();
    void pickSourceChanged();
    void queuedChanged();
    void pickTieChanged();
    void alwaysUseChanged();
    void lastRouteChanged();
    void resultKeysChanged();
    void clipboardChanged();

private:
    void syncChoices();
    void syncProfiles();

    std::shared_ptr<Store> store_;
    ProfileList profiles_;
    ChoiceList choices_;
};

namespace Selection {

// One step from selection through count items, wrapping both ways (Euclidean, in 64 bits): never
// negative, whatever the selection was; count must be above 0.
int moved(int selection, int step, int count);

}
