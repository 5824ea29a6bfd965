#pragma once

#include "BrowserData/Profile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

// The file that carries site rules, app rules and learned picks to another computer. Profile keys
// mean something on one computer only, so the file names each profile by browser name, profile
// name and email, and the importing side looks for its own profile of that description.
//
// One JSON object (UTF-8), printed indented with sorted keys:
//   {"format": "brevanto-rules", "version": 1, "from": "mac", "exported": <seconds since 1970>,
//    "rules": [Site], "appRules": [App], "learned": [Pick]}
// Reading requires "format" and "version"; the rest may be missing. A missing required key or a
// value of the wrong type anywhere makes the whole file unreadable; unknown keys are ignored.
struct RulesFile {
    // A profile named portably: {"browser", "name", "email"}; "email" may be missing when reading.
    struct Who {
        QString browser;
        QString name;
        QString email;   // empty when the profile has none

        static Who of(const Profile& profile);

        // Letter case ignored throughout: among the profiles of the same browser, the first with
        // the email (when one is given), then the first with the name; then, with an email, the
        // first profile of any browser with that email; otherwise none.
        ProfilePtr match(const std::vector<ProfilePtr>& profiles) const;

        QString label() const;   // "Chrome · Work"
        bool operator==(const Who&) const = default;
    };
    // {"site", "profile", "added"}: "added" is 0 when no date was kept.
    struct Site {
        QString site;
        Who profile;
        double added = 0;
        bool operator==(const Site&) const = default;
    };
    // {"app", "mac", "profile", "added"}: "app" is the app's name, "mac" its bundle identifier,
    // left out when there is none.
    struct App {
        QString app;
        std::optional<QString> mac;
        Who profile;
        double added = 0;
        bool operator==(const App&) const = default;
    };
    // {"site", "source", "profile", "weight", "time", "path"}: "source" and "path" left out when
    // absent.
    struct Pick {
        QString site;
        std::optional<QString> source;
        Who profile;
        double weight = 0;
        double time = 0;
        std::optional<QString> path;
        bool operator==(const Pick&) const = default;
    };

    // The profile here of every description in a file, each description matched once. Made on
    // any thread; the profiles are only read.
    class Matches {
    public:
        Matches() = default;
        Matches(const RulesFile& file, const std::vector<ProfilePtr>& profiles);
        // Null when the description names no profile here, or was not in the file.
        ProfilePtr of(const Who& who) const;

    private:
        QHash<QString, ProfilePtr> found_;
    };

    // The outcome of an import.
    struct Result {
        int rules = 0;
        int appRules = 0;
        int picks = 0;
        // The file's profiles that have no match here ("Chrome · Work"), each once, in order of
        // first appearance.
        QStringList missing;

        // The summary names at most this many missing profiles and counts the rest.
        static constexpr qsizetype missingNamed = 3;

        // "Imported 2 site rules, 1 app rule and 0 learned picks." and, with profiles missing,
        // " Skipped what belongs to a profile this computer doesn't have: Chrome · Work." (beyond
        // missingNamed: "..., Edge · Home and 104997 more.").
        QString summary() const;
        bool operator==(const Result&) const = default;
    };

    // Why an import was refused; nothing was changed.
    class Failure : public std::exception {
    public:
        enum class Kind {
            notOurs,   // no rules file of ours
            newer,     // a rules file of a later version
        };
        explicit Failure(Kind kind) : kind_(kind) {}
        Kind kind() const { return kind_; }
        const char* what() const noexcept override;

    private:
        Kind kind_;
    };

    static inline const QString formatName = QStringLiteral("brevanto-rules");
    static constexpr qint64 currentVersion = 1;

    // What an import reads at most; a file beyond these is refused as not ours (a file we wrote
    // stays far below them: the picks are at most 500).
    static constexpr qsizetype maxBytes = 16 << 20;
    static constexpr qsizetype maxRules = 50000;
    static constexpr qsizetype maxAppRules = 5000;
    static constexpr qsizetype maxPicks = 50000;

    QString format = formatName;
    qint64 version = currentVersion;
    QString from = QStringLiteral("mac");
    double exported = 0;
    QList<Site> rules;
    QList<App> appRules;
    QList<Pick> learned;

    // The file's bytes. Entries whose numbers are not finite cannot be written as JSON and are
    // left out (a rule's date becomes 0) rather than losing the file.
    QByteArray encode() const;

    // Throws Failure: newer for a file of our format whose version is 2 or more, whatever else it
    // holds; notOurs for anything else that is not a whole, well-typed file of ours (numbers must
    // be finite, lists within the counts above, the bytes within maxBytes).
    static RulesFile decode(const QByteArray& bytes);
};
