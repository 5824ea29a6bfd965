#pragma once

#include "BrowserData/BrowserChecks.h"
#include "BrowserData/Profile.h"
#include "DesktopApps/Claims.h"
#include "DesktopApps/DesktopApp.h"
#include "DesktopApps/DesktopApps.h"
#include "DesktopApps/NamedApps.h"
#include "DesktopApps/SiteAssociation.h"
#include "Links/BrevantoLink.h"
#include "Links/BrowserTabs.h"
#include "Links/OpenerOutcome.h"
#include "Links/RedirectResolver.h"
#include "Platform/Activation.h"
#include "Ranking/Index.h"
#include "Ranking/SignInLinks.h"
#include "Ranking/TakenBack.h"
#include "Store/Choice.h"
#include "Store/Prefs.h"
#include "Store/Problem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

using IndexPtr = std::shared_ptr<const Index>;

// The application's one state object: the current index, the profiles in display order, the
// panel's state, the banner, the desktop apps, the links waiting for the picker, and the
// signals through which it asks the application to show something.
//
// Published members announce every assignment: willChange() first, then the member's signal
// with the new value in place. The index is never changed in place: a build in the background
// makes a new one, and the main thread installs it. Main thread only, like the preferences.
class Store : public QObject, public std::enable_shared_from_this<Store> {
    Q_OBJECT
public:
    // How urgent background work is: a link or the panel waits for it, or the timer asked.
    enum class Priority { userInitiated, utility };

    // The newest modification times of the browsers' history files and of their other files.
    struct Stamp {
        double history = 0;
        double other = 0;
        bool operator==(const Stamp&) const = default;
    };

    // An app that a site's association document confirms.
    struct Verified {
        DesktopApp app;
        SiteApp site;
        bool operator==(const Verified&) const = default;
    };

    // The desktop-app toast: an offer to send a site's links to an app, or the news that a link
    // went to one; act is what its button does.
    struct AppOffer {
        enum class Kind { offer, opened };
        DesktopApp app;
        QString site;
        Kind kind = Kind::offer;
        std::function<void()> act;
    };

    // The notice that a link clicked in a browser stayed there although another profile came close.
    struct KeptNotice {
        QString site;
        ProfilePtr here;
        QString why;
        ProfilePtr instead;
        std::function<void()> move;
    };

    // The verdict on a link clicked in a browser: moved to a profile (with the link as opened),
    // or stayed for a reason the extension shows.
    struct BrowserLinkResult {
        ProfilePtr movedTo;   // none when the link stayed
        QString url;          // the link as opened, when moved
        QString why;          // the reason, when stayed
        static BrowserLinkResult moved(ProfilePtr profile, QString url) {
            return {std::move(profile), std::move(url), {}};
        }
        static BrowserLinkResult stayed(QString why) { return {nullptr, {}, std::move(why)}; }
        bool isMoved() const { return movedTo != nullptr; }
    };
    // What browserLink is told about a link clicked in a browser, the link aside.
    struct BrowserClick {
        std::optional<QString> page;        // the page the link was on
        std::optional<QString> inProfile;   // the key of the profile it was clicked in, when known
        std::optional<qint64> container;
        bool loaded = true;   // the link had loaded in its tab already
        double deadline = 0;
        std::function<void()> close;
        std::function<void()> reopen;
        std::function<void(const BrowserLinkResult&)> done;
    };

    // The index and the open profiles as the main thread last set them, for work on other
    // threads: a clicked link is ranked on them on its way in. Any thread.
    class Published {
    public:
        struct View {
            IndexPtr index;
            std::shared_ptr<const OpenMap> open;
            // The preferences that decide whether links clicked in browsers are moved at all.
            bool browserLinks = false;
            bool routingOff = false;
        };
        View view() const;
        // By the store, on the main thread.
        void set(const IndexPtr& index, const OpenMap& open);
        void setSwitches(bool browserLinks, bool routingOff);

    private:
        mutable std::mutex lock_;
        View view_;
    };
    // Main thread; what it gives, any thread.
    std::shared_ptr<const Published> published() const { return published_; }

    // What a verdict works out from the clicked link and its page alone, with no state of the
    // store, so that it can be made on the link's way in, off the main thread.
    struct ClickedLink {
        QString received;               // as the extension sent it
        std::optional<QString> page;    // the page it was on
        QString cleaned;                // as cleanLink gives it
        bool receivedMovable = false;   // an http or https link with a host
        bool cleanedMovable = false;
        bool samePageSite = false;   // with a page: the cleaned link is on its site
        bool signIn = false;         // the cleaned link starts or carries a sign-in
        // The cleaned link's ranking (Index::forURL) made on its way in, with the index and open
        // profiles it was made on: a verdict takes it only while they are still the store's.
        struct Ahead {
            IndexPtr index;
            std::shared_ptr<const OpenMap> open;
            Service service;
        };
        std::shared_ptr<const Ahead> ahead;
        // Any thread.
        static ClickedLink of(const QString& link, const std::optional<QString>& page);
        // The same, the link ranked ahead on the view when a verdict would rank it.
        static ClickedLink of(const QString& link, const std::optional<QString>& page, const Published::View& view);
    };

    struct LastOpened {
        Choice choice;
        double at = 0;
    };
    struct LastPlain {   // a link opened while routing was off
        QString url;
        BrowserPtr browser;
    };
    struct LastDesktop {   // a link handed to a desktop app
        QString app;       // its bundle identifier
        QString link;
    };
    struct PendingClose {   // a tab to close once the user picks its link again
        QString bundleID;
        Opener::TabRef tab;
        QString link;
    };
    struct Undone {   // an automatic pick the user undid
        QString site;
        std::optional<QString> source;
        ProfilePtr profile;
        QString link;
    };
    struct Queued {   // a link waiting while the picker shows another
        QString url;
        std::optional<QString> source;
        bool operator==(const Queued&) const = default;
    };
    struct TestSource {
        QString app;
        QString name;
    };

    using Waiting = std::function<void(const IndexPtr& index)>;
    using InstalledApps = std::vector<DesktopApps::Installed>;
    using NamedApps = std::vector<DesktopApps::Named>;
    using Profiles = std::vector<ProfilePtr>;

    // What the store asks of the browsers' data and of the process, and where background work
    // runs. The defaults read the real browsers on the global thread pool; tests put a fake in
    // its place. Every member but background may be called on any thread.
    class World {
    public:
        virtual ~World() = default;
        // Runs work off the main thread; an exception it lets out is logged there, never passed on.
        virtual void background(Priority priority, std::function<void()> work);
        virtual std::vector<BrowserPtr> discover();
        // Every installed browser, those without a profile yet too (installedBrowsers); asked
        // only for a link that has no profile to go to.
        virtual std::vector<BrowserPtr> installedBrowsers();
        virtual Stamp stamps(const std::vector<BrowserPtr>& browsers);
        virtual IndexPtr build(const std::vector<BrowserPtr>& browsers, bool pages, const QList<TakenBack>& takenBack);
        // Prepares an installed index's site search off the main thread, ahead of the first
        // search (which would otherwise do it), behind the pool's other work.
        virtual void prepareSearch(const IndexPtr& index);
        virtual OpenMap openProfiles(const std::vector<BrowserPtr>& browsers);
        virtual BrowserCheck checkBrowsers(const std::vector<BrowserPtr>& browsers,
                                           const QHash<QString, QString>& seen);
        // Refreshes the link-cleaning rules and the short-link hosts, each when asked for.
        virtual void refreshLists(bool cleanRules, bool shortLinks);
        // The running program's bundle identifier, and its executable (none outside a bundle).
        virtual std::optional<QString> bundleIdentifier();
        virtual std::optional<QString> executable();

        // What routing asks of the system. open may complete on any thread, openClaimed too.
        virtual void open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately,
                          Opener::Completion completion);
        virtual void openClaimed(const QString& link, DesktopApps::Done done);
        virtual bool switchToTab(const Profile& profile, const QString& link);
        virtual bool closeTab(const QString& bundleID, const Opener::TabRef& tab);
        virtual std::optional<QString> expandShortLink(const QString& link, double timeout);   // blocks
        // Where a link's own redirects lead off its site; blocks for at most timeout seconds.
        virtual std::optional<QString> resolveRedirect(const QString& link, double timeout, const SiteOfLink& site);
        virtual std::vector<RecentVisitor> recentVisitors(const std::vector<ProfilePtr>& profiles, const QString& site,
                                                          double within);
        // The process and its ancestors, the process first; the running application of one
        // process (none outside a bundle); whether a link was typed on a command line.
        virtual QList<qint32> lineage(qint32 pid);
        virtual std::optional<Activation::App> runningApp(qint32 pid);
        virtual bool linkFromCommandLine(std::optional<qint32> sender, std::optional<qint32> frontmost);

        // The browsers' tabs, for taking back an automatic open; each may block for its script.
        virtual std::optional<Opener::TabRef> frontTab(const QString& bundleID);
        virtual std::optional<Opener::TabRef> openedTab(const Profile& profile, const QString& link);
        virtual bool inSession(const Profile& profile, const QString& link);
        virtual Opener::ScriptPermission scriptPermission(const QString& bundleID);
    };

    // Makes a store on the preferences and makes it the current one.
    static std::shared_ptr<Store> make(std::shared_ptr<Prefs> prefs, std::shared_ptr<World> world = {});
    ~Store() override;

    // The most recently made store while it lives; held weakly.
    static std::shared_ptr<Store> current();

    Prefs& prefs() const { return *prefs_; }

    // Published members.
    const QString& query() const { return query_; }
    void setQuery(const QString& value);
    const Mode& mode() const { return mode_; }
    void setMode(const Mode& value);
    const QList<Choice>& choices() const { return choices_; }
    void setChoices(const QList<Choice>& value);
    const QStringList& otherMatches() const { return otherMatches_; }
    void setOtherMatches(const QStringList& value);
    std::optional<int> pagesFrom() const { return pagesFrom_; }   // where page results begin in choices
    void setPagesFrom(std::optional<int> value);
    int morePages() const { return morePages_; }
    void setMorePages(int value);
    int keyMoves() const { return keyMoves_; }   // raised by one per keyboard move
    void setKeyMoves(int value);
    int selection() const { return selection_; }   // in profiles at home, else in choices
    void setSelection(int value);
    int homeShown() const { return homeShown_; }   // raised by one each time home is shown afresh
    void setHomeShown(int value);
    const QString& headlineSite() const { return headlineSite_; }
    void setHeadlineSite(const QString& value);
    const QString& headline() const { return headline_; }
    void setHeadline(const QString& value);
    const std::optional<QString>& pickSource() const { return pickSource_; }   // "clipboard" for a copied link
    void setPickSource(const std::optional<QString>& value);
    const InstalledApps& installed() const { return installed_; }
    void setInstalled(const InstalledApps& value);
    const NamedApps& named() const { return named_; }
    void setNamed(const NamedApps& value);
    const QList<Verified>& verified() const { return verified_; }
    void setVerified(const QList<Verified>& value);
    bool alwaysUse() const { return alwaysUse_; }
    void setAlwaysUse(bool value);
    const std::optional<QString>& lastRoute() const { return lastRoute_; }
    void setLastRoute(const std::optional<QString>& value);
    const std::optional<Problem>& problem() const { return problem_; }
    void setProblem(const std::optional<Problem>& value);
    const ProfilePtr& failed() const { return failed_; }   // null: none
    void setFailed(const ProfilePtr& value);
    const IndexPtr& index() const { return index_; }   // null until the first build is installed
    // Installs the index, then reorders the profiles, sets up the extension host and looks for
    // desktop apps, in that order.
    void setIndex(const IndexPtr& value);
    const Profiles& profiles() const { return profiles_; }   // display order, hidden ones left out
    void setProfiles(const Profiles& value);
    const OpenMap& open() const { return open_; }
    void setOpen(const OpenMap& value);
    // How many of the listed profiles are open now.
    int openCount() const;
    const QList<Queued>& queued() const { return queued_; }
    void setQueued(const QList<Queued>& value);

    // Derived members.
    std::vector<DesktopApps::Claim> claims() const;
    std::optional<QString> appSource() const;   // pickSource, but a copied link has no source app
    // The profile at the selection, else the first one; null without profiles.
    ProfilePtr focused() const;

    // Plain members the routing writes.
    std::optional<QString> routeSource;
    std::optional<QString> routeIcon;   // where the source app lies; the interface draws its icon
    bool routeCopied = false;
    std::optional<LastOpened> lastOpened;
    std::optional<LastPlain> lastPlain;
    std::optional<LastDesktop> lastDesktop;
    std::optional<PendingClose> pendingClose;
    std::optional<Undone> undone;
    std::optional<Activation::App> lastActive;   // the last other application that became active
    std::optional<TestSource> testSource;
    std::optional<std::optional<QString>> testClipboard;   // set: the pasteboard holds the inner value
    bool saidOlderExtension = false;
    // Work waiting for the next installed build, run in the order added. Whoever adds to it asks
    // for a build (refresh), which keeps only the newest waitingAtMost: no real use comes near,
    // but builds that keep failing would let it grow without end.
    std::vector<Waiting> waiting;
    static constexpr size_t waitingAtMost = 1000;

    // What the application keeps the store told of: whether the panel shows, and the
    // pasteboard's text as it last changed (read then, since asking may wait for its owner).
    bool panelVisible = false;
    std::optional<QString> pasteboardText;

    // The refresh's state.
    bool building() const { return building_; }
    const Stamp& stamp() const { return stamp_; }
    bool checkingOpen() const { return checkingOpen_; }
    double openCheckedAt() const { return openCheckedAt_; }

    // Recomputes profiles from the index and keeps the selection on the focused profile.
    void reorder();

    // Builds a new index unless the current one is younger than age seconds (then only the open
    // profiles are checked) or a build is running. Returns at once.
    void refresh(double ifOlderThan, Priority qos);
    // The periodic check: a build when there is no index, when it is 30 minutes old, when the
    // history files changed, or when the other files changed and it is 10 minutes old; otherwise
    // only the open profiles are checked. Returns at once.
    void refreshIfChanged();
    // Checks again which profiles are open, unless a check runs or the last ended at most 2 s ago.
    void refreshOpen();
    // Installs an index made elsewhere, and the profiles open now. Touches no build state.
    void load(const IndexPtr& index);

    // Writes the native-messaging host manifests and the store offers while browser links are on.
    void installExtensionHost();
    // Raises the banner that a browser has not updated the extension yet, once per run.
    void extensionVersion(const ProfilePtr& profile, const std::optional<QString>& version, const QString& minimum);

    // Banners from the browsers' data.
    static Problem unreadableProblem(const Index& index);
    static std::optional<Problem> staleProblem(const Index& index);
    // The banner a build leaves: another kind of banner stays; then blocked (unless dismissed),
    // broken, stale (unless dismissed); otherwise none.
    static std::optional<Problem> banner(const std::optional<Problem>& current, const std::optional<Problem>& blocked,
                                         const std::optional<QString>& broken, const std::optional<Problem>& stale,
                                         const std::optional<QString>& dismissed);
    // Closes the banner; a blocked or stale one is remembered so that the same one stays away.
    void dismissProblem();

    // A link as it reaches the store from outside the browsers, and how it came.
    struct Arrival {
        QString url;
        std::optional<qint32> sender{};   // the sending process, when the system names one
        bool copied = false;              // taken from the clipboard: no app sent it
        bool asking = false;              // Shift was held: the user wants to pick
    };
    // The road of one link from outside the browsers: credited at once to the app it came from
    // (the sender and its parents are read while they run), a short link expanded (when asked
    // for), then cleaned, refused unless it is a web link, and decided once an index exists.
    // Returns at once.
    void route(const Arrival& arrival);
    // Opens one decision in its profile; failed (when set) runs first when nothing opened. A
    // choice opened without a toast is the user's own pick and is learned. What the picker holds
    // ("Always use", an undone pick, a tab to close) is used only by the user's pick of the
    // picker's own link.
    void openChoice(const Choice& choice, bool toast, bool privately, std::function<void()> failed = {});
    // The reason line shown with a choice.
    QString why(const Choice& choice) const;
    // Turns the opener's outcome for a choice into the banner, the account and a refresh.
    void opened(const Choice& choice, const Opener::Outcome& outcome);
    // Records that the link was taken back from the profile.
    void tookBack(const QString& url, const ProfilePtr& profile);
    // Whether the profile's ranking is a guess: the index could not read its history.
    bool isGuess(const ProfilePtr& profile) const;
    // Resets the panel to its home view.
    void showHome();
    // Ask the application for the panel, or for the setup window, on a view's behalf: the store
    // alone sends its requests.
    void requestPanel();
    void requestSetup();
    // The picker for the link, or a place in the queue while it shows another.
    void ask(const QString& url, const std::optional<QString>& source);
    // Fills the picker for the link, now or once an index exists; demote (when among the rows)
    // goes last. Forgets a tab waiting to close and an undone pick.
    void pick(const QString& url, const ProfilePtr& demote, const std::optional<QString>& source);
    // The panel closed, after any pick made in it: the picker's switch, undone pick and tab to
    // close are let go, and the first queued link is asked about on a later turn of the main
    // queue; a link asked about before that turn is queued behind it.
    void panelClosed();
    // Asks again about a link the toast announced, with its profile last, so that the next pick
    // corrects what was learned and closes the tab it opened.
    void undo(const Choice& choice);
    // The same for the front tab of the Chromium-family browser in front; beeps when it cannot.
    void undoFrontTab();
    // The profile a connected extension runs in, by its token or Firefox add-on instance; done
    // runs once, at once or when the first index is ready, with none when no profile matches.
    void extensionProfile(const QString& token, const std::optional<QString>& firefox,
                          std::function<void(const ProfilePtr&)> done);
    // The verdict on a link followed inside a browser profile (inProfile: its key, when known).
    // Returns at once; done runs once on the main thread, before returning or once the index or
    // the redirect check is ready. deadline is in seconds since 1970 (Clock::now()); a move
    // decided later becomes a stay. close asks the extension to close the link's tab; reopen to
    // load the link again where it was followed. Only a link not loaded yet (loaded false) that
    // stays on the page's site is fetched, to see where its redirects lead. clicked is what
    // ClickedLink::of made of the same link and page already, when it was.
    void browserLink(const QString& link, const std::optional<QString>& page, const std::optional<QString>& inProfile,
                     std::optional<qint64> container, bool loaded, double deadline, std::function<void()> close,
                     std::function<void()> reopen, std::function<void(const BrowserLinkResult&)> done,
                     const std::optional<ClickedLink>& clicked = std::nullopt);
    // Why links clicked in browsers are not moved at present; none while they are.
    std::optional<QString> browserLinksOff() const;
    // What a link clicked in a browser profile no extension named gets: the verdict (a stay) and
    // why links are not moved, the same as browserLink and browserLinksOff would give, from the
    // switches as the main thread last published them. Any thread.
    struct Unprofiled {
        BrowserLinkResult result;
        std::optional<QString> off;
    };
    static Unprofiled unprofiled(const Published::View& view);
    // The reason a link clicked in a browser stays when its verdict came past the deadline.
    static QString tookTooLong();
    // The site of the link being picked; none outside the picker or for a link without host.
    std::optional<QString> pickSite() const;
    // The note under the picker's first two rows when they tie.
    std::optional<QString> pickTie() const;
    // The ranking for a link with what the user taught: learned boosts and path picks.
    // ahead: the index's ranking of the link (Index::forURL with the open profiles), made already.
    Service ranked(const Index& index, const QString& url, const std::optional<QString>& source,
                   const Service* ahead = nullptr) const;

    // The only apps under the system's folders that count as a link's source.
    static const QStringList systemSources;
    // Whether an app may count as the source of a link.
    static bool isSource(const Activation::App& app);
    // The browser for plain opening while routing is off: previous when installed, else the one
    // used last, else the first.
    static BrowserPtr plainBrowser(const Index& index, const std::optional<QString>& previous);
    // The browser for a link that has no profile to go to: previous (the default browser before
    // this application) when installed, else the first installed one; none without any.
    static BrowserPtr fallbackBrowser(const std::vector<BrowserPtr>& installed, const std::optional<QString>& previous);
    // What the panel, setup and the toast say while no browser profile is known.
    static QString noProfileYet();
    // A link in the one-line accounts: a file link's file name, else the host, else the text.
    static QString shortForm(const QString& url);

    // Looks for desktop apps for the current index: scans off the main thread, publishes what
    // changed, then verifies the name-matched apps.
    void findApps();

    // Desktop apps (StoreApps.cpp). An app is named by its bundle identifier.
    using HostsOf = std::function<QSet<QString>(const QString& site)>;
    // Whether the app may take links: not when switched off, yes when switched on, else vouched.
    bool appOn(const QString& bundleID) const;
    void setAppOn(const QString& bundleID, bool on);
    // An installed app claims a domain, or a verified app has a learned app link.
    bool vouched(const QString& bundleID) const;
    // Confirms the name-matched apps that have a team through their sites' association
    // documents (cached for 7 days; fetched only while look-ups are on), sets verified, then
    // reads app pages and learns siblings. Returns at once.
    void verify(const NamedApps& named, HostsOf hosts);
    // Learns app links from at most 3 recently visited pages of each verified host whose app has
    // none yet, each host at most once per 7 days; done runs on the main thread at the end.
    void readAppPages(const QList<Verified>& entries, double now, std::function<void()> done = {});
    // Learns templates for the other single-word sections that a verified site takes, from the
    // templates learned on it; done runs on the main thread at the end.
    void learnSiblings(std::function<void()> done = {});
    // The path words the verified entry of the page's host fixes for the app; none without one.
    std::optional<QSet<QString>> siteWords(const QString& page, const QString& bundleID) const;
    // Learns from a page of a browser profile that handed a link to an app; only from a known
    // profile (from). The app goes on at once when it claims or is verified for the page's site
    // or the browser opens its links from there unasked; otherwise it is offered once, and its
    // links wait until the user accepts. Returns at once.
    void learnAppLink(const QString& page, const QString& link, const std::optional<QString>& only, bool merge,
                      const ProfilePtr& from);
    // Recomputes the panel's lists for the current mode and query.
    void updateResults();

    // What the panel's home view derives (StoreHome.cpp, with showHome).
    // The profile a link would go to: the site's rule, else the ranking's first; no learning.
    ProfilePtr predicted(const QString& url) const;
    // The web link on the pasteboard (testClipboard when set), trimmed; none for anything else.
    std::optional<QString> clipboardURL() const;

    // The other ways in (StoreEntries.cpp).
    // Who sent an own-scheme link: the user through this program (a Shortcuts action), or
    // another process, with its id when the system names it.
    struct ByUser {};
    struct ByProcess {
        std::optional<qint32> pid;
    };
    using LinkFrom = std::variant<ByUser, ByProcess>;
    // An own-scheme link. A named profile opens at once only for the user's own action or an
    // app the store can name that is no browser; anything else is asked with that profile first.
    void handle(const BrevantoLink& link, const LinkFrom& from);
    // A picked Spotlight item: a profile's new window, or a site in its profile (a learned pick).
    void openFromSpotlight(const QString& identifier);
    // Routes the link on the pasteboard as a copied one; beeps and shows the panel without one.
    void openClipboard();
    // The profile a site would open in (its rule, else the ranking with what the user taught);
    // done runs once, at once or when the first index is ready.
    void profile(const QString& forSite, std::function<void(const ProfilePtr&)> done);

signals:
    void willChange();
    void queryChanged(const QString& value);
    void modeChanged(const Mode& value);
    void choicesChanged(const QList<Choice>& value);
    void otherMatchesChanged(const QStringList& value);
    void pagesFromChanged(std::optional<int> value);
    void morePagesChanged(int value);
    void keyMovesChanged(int value);
    void selectionChanged(int value);
    void homeShownChanged(int value);
    void headlineSiteChanged(const QString& value);
    void headlineChanged(const QString& value);
    void pickSourceChanged(const std::optional<QString>& value);
    void installedChanged(const Store::InstalledApps& value);
    void namedChanged(const Store::NamedApps& value);
    void verifiedChanged(const QList<Store::Verified>& value);
    void alwaysUseChanged(bool value);
    void lastRouteChanged(const std::optional<QString>& value);
    void problemChanged(const std::optional<Problem>& value);
    void failedChanged(const ProfilePtr& value);
    void indexChanged(const IndexPtr& value);
    void profilesChanged(const Store::Profiles& value);
    void openChanged(const OpenMap& value);
    void queuedChanged(const QList<Store::Queued>& value);

    // Requests to the application, which connects them; nothing happens while no one listens,
    // and a connection ends with either side.
    void showPanel();
    void showToast(const Choice& choice);
    void showKept(const Store::KeptNotice& notice);
    void showAppOffer(const Store::AppOffer& offer);
    void hideToast();
    void openSetup();
    void beep();   // the system's alert sound
    // A link with no profile to go to opened in this browser (its name, and its application for
    // the icon).
    void showOpenedPlainly(const QString& browserName, const QString& application);

private:
    Store(std::shared_ptr<Prefs> prefs, std::shared_ptr<World> world);
    void watch();

    template <typename Value, typename Signal>
    void publish(Value& member, const Value& value, Signal changed);

    // What a build hands back to the main thread.
    struct Built {
        std::vector<BrowserPtr> browsers;
        Stamp stamp;
        IndexPtr index;
        OpenMap open;
    };
    void install(Built built);
    // The picker's rows for the link: the ranking, then every visible profile, demote last.
    void present(const Index& index, const QString& url, const ProfilePtr& demote,
                 const std::optional<QString>& source);
    // Runs work with the index now, or once the next build is installed (asking for one).
    void withIndex(std::function<void(Store& store, const Index& index)> work);
    // The rows for a ranking: one choice per candidate, with url or else the candidate's link.
    void show(const Service& service, const QString& site, const QString& headline, const std::optional<QString>& url);
    // Runs ask off the main thread, then answer on the main queue while the store lives; an
    // exception ask lets out is logged and answer still runs.
    void offMain(std::function<void()> ask, std::function<void(Store&)> answer);
    struct AppCheck;   // one verification run
    void checkHosts(const std::shared_ptr<AppCheck>& run);
    struct PageRead;   // one run of page reading
    void readPages(const std::shared_ptr<PageRead>& run);
    void activated(const std::optional<Activation::App>& app);
    void pageSearchSwitched(bool on);

    // A link prepared for the decision: its url cleaned, and the source found once. A link
    // decided again keeps that source, since its sender may have exited by then.
    struct Routed : Arrival {
        std::optional<Activation::App> app{};   // where it came from, as the system tells
        std::optional<QString> name{};          // the source's name and identifier (a test's when set)
        std::optional<QString> bundleID{};
        std::optional<QString> icon{};
        // The desktop app that did not take the link, or that the user sent it back from: set,
        // the link goes to a browser profile without asking desktop apps again.
        std::optional<QString> declined{};
    };
    void routeExpanded(Routed routed);
    // Decides a link again without desktop apps, with the source and flags of its first decision.
    void routeWithoutApps(Routed routed, const QString& declined);
    void decide(const Index& index, const Routed& routed);
    // Whether the picker would show at least one card for the link.
    bool hasCard(const Index& index, const QString& url, const std::optional<QString>& source) const;
    // Opens a link that has no profile to go to in an installed browser, without a profile, and
    // says so; without any browser, the banner says why nothing opened.
    void openWithoutProfile(const QString& url);
    void openedWithoutProfile(const QString& url, const BrowserPtr& browser);
    bool decideApps(const Routed& routed);
    void decideRanked(const Index& index, const Routed& routed);
    void openIn(const ProfilePtr& profile, const QString& url, const QString& status, const QStringList& reasons);
    std::optional<Activation::App> sourceApp(std::optional<qint32> sender);
    void toldOpened(const DesktopApp& app, const Routed& routed);
    std::function<void()> tellOpened(const DesktopApp& app, const Routed& routed);
    struct BrowserVerdict;   // the steps of browserLink (StoreBrowserLink.cpp)

    std::shared_ptr<Prefs> prefs_;
    std::shared_ptr<World> world_;

    QString query_;
    Mode mode_ = Modes::Home{};
    QList<Choice> choices_;
    QStringList otherMatches_;
    std::optional<int> pagesFrom_;
    int morePages_ = 0;
    int keyMoves_ = 0;
    int selection_ = 0;
    int homeShown_ = 0;
    QString headlineSite_;
    QString headline_;
    std::optional<QString> pickSource_;
    InstalledApps installed_;
    NamedApps named_;
    QList<Verified> verified_;
    bool alwaysUse_ = false;
    std::optional<QString> lastRoute_;
    std::optional<Problem> problem_;
    ProfilePtr failed_;
    IndexPtr index_;
    Profiles profiles_;
    OpenMap open_;
    std::shared_ptr<Published> published_ = std::make_shared<Published>();   // index_ and open_
    QList<Queued> queued_;
    std::optional<Queued> nextPick_;   // taken from the queue, shown on the next turn of the main queue

    bool building_ = false;
    Stamp stamp_;
    bool checkingOpen_ = false;
    double openCheckedAt_;                 // the distant past until the first check
    std::optional<bool> pageSearchSeen_;   // the last page-search value reacted to

    QMetaObject::Connection watcher_;
    QMetaObject::Connection switchesWatch_;
    QMetaObject::Connection routingWatch_;
    QMetaObject::Connection orderWatch_;
    QMetaObject::Connection pagesWatch_;
    QMetaObject::Connection hiddenWatch_;
};
