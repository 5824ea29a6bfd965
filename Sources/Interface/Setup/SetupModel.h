#pragma once

#include "BrowserData/Profile.h"
#include "Interface/Setup/SetupPages.h"
#include "Ranking/Index.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Prefs;
class Store;

// What the setup view reads and does: the pages shown for the store's index, the page on show
// and the moves between pages (each saved under "setupPage"), the frame's texts, the profiles of
// the band, and the system's state, read when the view comes on screen and then once a second.
// The state that needs the disk or other processes (running browsers and their permission, the
// extension in each profile, Safari's extension) is read off the main thread, one question of
// each kind at a time; answers that come back after stop() are dropped. Main thread only.
class SetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the setup window")
    Q_PROPERTY(QStringList pages READ pages NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString found READ found NOTIFY changed)
    // The index is there and holds no profile.
    Q_PROPERTY(bool noProfiles READ noProfiles NOTIFY changed)
    Q_PROPERTY(QString extensionBrowsers READ extensionBrowsers NOTIFY changed)
    Q_PROPERTY(QVariantList bandProfiles READ bandProfiles NOTIFY changed)
    Q_PROPERTY(bool diskAccess READ diskAccess NOTIFY stateChanged)
    Q_PROPERTY(bool safariBlocked READ safariBlocked NOTIFY stateChanged)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY stateChanged)
    Q_PROPERTY(bool mayScript READ mayScript NOTIFY stateChanged)
    Q_PROPERTY(bool mayClick READ mayClick NOTIFY stateChanged)
    Q_PROPERTY(QStringList withExtension READ withExtension NOTIFY stateChanged)
    Q_PROPERTY(bool safariExtension READ safariExtension NOTIFY stateChanged)
    Q_PROPERTY(QVariantList summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QStringList chromium READ chromium NOTIFY changed)
    Q_PROPERTY(QString accessibilityText READ accessibilityText NOTIFY changed)
    Q_PROPERTY(QVariantList extensionRows READ extensionRows NOTIFY changed)
    Q_PROPERTY(QString extensionStatus READ extensionStatus NOTIFY summaryChanged)
    Q_PROPERTY(QStringList runningChromium READ runningChromium NOTIFY stateChanged)
    Q_PROPERTY(bool loginItem READ loginItem NOTIFY loginChanged)
    Q_PROPERTY(QString loginProblem READ loginProblem NOTIFY loginChanged)
    // The preferences, as a shortcut recorder takes them.
    Q_PROPERTY(QObject* prefs READ prefsObject CONSTANT)
public:
    using Page = SetupPages::Page;

    // How the state is read; tests put their own in place. Those run by background may be
    // called on any thread.
    struct Facilities {
        std::function<bool()> diskAccess;
        std::function<bool()> isDefault;
        std::function<bool()> mayClick;
        std::function<QSet<QString>()> runningApps;               // bundle identifiers
        std::function<bool(const QString& bundleID)> mayScript;   // never asks the user
        std::function<bool(const Profile& profile)> hasExtension;
        std::function<std::optional<bool>()> safariExtension;         // nothing: no state
        std::function<void(std::function<void()> work)> background;   // runs work off the main thread
        // Lets the system ask the user about Apple events to these browsers; returns at once.
        std::function<void(const QStringList& bundleIDs)> askToScript;
        // Opens the link in the profile.
        std::function<void(const ProfilePtr& profile, const QString& link)> open;
        // The steps this system offers; here none of the pages' optional ones.
        SetupPages::Offers offers;
        // The browsers are the simulated world's: Safari's extension manager is never asked.
        bool simulated = false;
        // The system's own: SystemState, the window system, running applications, Apple events,
        // the extension on disk, Safari's extension manager, the global thread pool.
        static Facilities system();
    };

    // Follows the store's index and profiles and the preferences; all three outlive the model.
    // The page to start on is the one "setupPage" names, when it names one.
    SetupModel(Store& store, Prefs& prefs, Facilities facilities = Facilities::system(), QObject* parent = nullptr);
    ~SetupModel() override;

    std::vector<Page> pageList() const;
    Page current() const;
    QStringList pages() const;
    QString page() const;
    int position() const;
    QString title() const;
    QString subtitle() const;
    QString found() const;
    bool noProfiles() const;
    QString extensionBrowsers() const;
    QVariantList bandProfiles() const;   // the store's first six profiles
    std::vector<ProfilePtr> extensionProfiles() const;

    bool diskAccess() const { return diskAccess_; }
    bool safariBlocked() const { return safariBlocked_; }
    bool isDefault() const { return isDefault_; }
    bool mayScript() const { return mayScript_; }
    bool mayClick() const { return mayClick_; }
    QStringList withExtension() const;
    bool safariExtension() const { return safariExtension_; }

    // The shortcut recorder stored a new shortcut: says hotKeyChanged.
    void shortcutStored();
    Prefs& prefs() const { return prefs_; }
    QObject* prefsObject() const;

    // The last page's rows: {label, text, ok, divider}.
    QVariantList summary() const;

    // The browsers page's Accessibility row: Safari's profiles are named when there are several.
    QString accessibilityText() const;
    // The extension page's rows, {key, profile, name, browser}; browser is empty unless the
    // profiles come from more than one browser. The count of profiles that have it.
    QVariantList extensionRows() const;
    QString extensionStatus() const;
    // Opens where the extension is added in that profile: its store page, else the add-on file.
    Q_INVOKABLE void addExtension(const QString& key) const;

    // Asks to become the default browser; the re-check shows whether it did.
    Q_INVOKABLE void makeDefaultBrowser() const;

    // The index's Chromium-family browsers, and those of them running at the last re-check.
    QStringList chromium() const;
    QStringList runningChromium() const { return runningChromium_; }
    // Asks the system about Apple events to the running Chromium-family browsers.
    Q_INVOKABLE void askToScript() const;

    // Launch at login: read from the system when the model is made, then only through the switch.
    bool loginItem() const { return loginItem_; }
    QString loginProblem() const { return loginProblem_; }
    Q_INVOKABLE void setLoginItem(bool on);

    // Whether an administrator forces the preference stored under key.
    Q_INVOKABLE bool forced(const QString& key) const;

    // Why a shortcut cannot work, as the shell judges it; "" when nothing stands in the way.
    using HotKeyProblem = std::function<std::optional<QString>(quint32 keyCode, quint32 modifiers)>;
    void setHotKeyProblem(HotKeyProblem problem) { hotKeyProblem_ = std::move(problem); }
    QString hotKeyProblem(quint32 keyCode, quint32 modifiers) const;

    // Shows page until the user moves, as a saved page would; nothing is saved. For views of one
    // page outside the setup window.
    void startAt(Page page);
    // Moves by step (+1, −1) among the pages shown, held at both ends, and saves the page.
    Q_INVOKABLE void go(int step);
    // Ends setup; true asks for the settings next.
    Q_INVOKABLE void finish(bool settingsNext);
    // Reads the state again.
    Q_INVOKABLE void refresh();

    // The view came on screen: a re-check now and then every second, until stop().
    void start();
    // The view is gone: no more re-checks, answers still on their way are dropped, and the store
    // and the preferences are not read again (the view may be torn down after them).
    void stop();

signals:
    void changed();
    void stateChanged();
    void finished(bool settingsNext);
    // A new shortcut is stored: the shell registers the shortcuts again.
    void hotKeyChanged();
    // The resolved look changed: the page content is made anew.
    void lookChanged();
    void loginChanged();
    void summaryChanged();

private:
    bool live() const { return self_ != nullptr; }
    void tick();
    void askScript();
    void askExtensions();
    void askSafari();
    // Runs work off the main thread and its answer on the main queue while the model lives.
    template <typename Answer>
    void ask(std::function<Answer()> work, std::function<void(SetupModel&, Answer)> answer);

    Store& store_;
    Prefs& prefs_;
    Facilities facilities_;
    std::optional<Page> start_;
    std::optional<Page> picked_;

    bool diskAccess_ = false;
    bool safariBlocked_ = false;
    bool isDefault_ = false;
    bool mayScript_ = false;
    bool mayClick_ = false;
    QSet<QString> withExtension_;
    bool safariExtension_ = false;
    QStringList runningChromium_;
    bool loginItem_ = false;
    QString loginProblem_;
    HotKeyProblem hotKeyProblem_;

    bool askingScript_ = false;
    bool askingExtensions_ = false;
    bool askingSafari_ = false;
    bool started_ = false;
    // Held while the model takes answers; the posted answers hold it weakly.
    std::shared_ptr<SetupModel*> self_;
};
