/*
 * Composes the text of a shell script, finds the copy the user saved and runs that copy as a child
 * task with a time limit. The composed text carries a version sentence on its second line, and a
 * saved copy is judged by the number found there. Each run looks the copy up afresh, so a script
 * replaced or removed meanwhile is noticed. Launches report through a callback, while tab commands
 * block the calling thread until that same callback has fired or the wait runs out.
 */
#include "Links/Helper.h"

#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserTask.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QStringDecoder>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace Helper {
namespace {

const QString notSaved = QStringLiteral("Brevanto's helper isn't saved");
// A task that outlives its limit has failed, whatever its command.
const QString tookTooLong = QStringLiteral("Brevanto's helper didn't finish in time");
// Written by makeContents() and searched for by savedVersion(), so both must share this text. A
// saved copy with other wording reads as missing, not as outdated.
const QString versionSentence = QStringLiteral("Brevanto's helper, version ");
constexpr double launchLimit = 15;
constexpr qint64 scriptCap = 1 << 20;

// Atomic because a task's callback writes it and denied() reads it with no lock between them.
std::atomic<bool> deniedFlag = false;

// Usage and comment of each command, for the script's header.
const std::pair<const char*, const char*> commands[] = {
    {"launch APP ARG...", "opens the browser APP (a .app) with a profile's arguments"},
    {"front BROWSER", "prints the front tab's address and ids"},
    {"switch BROWSER URL", "goes to the tab that shows URL"},
    {"raise BROWSER URL HOST", "puts the window that shows URL (or HOST) in front"},
    {"close BROWSER WINDOW TAB URL", "closes that one tab, if it still shows URL"},
    {"extensions BROWSER MARKER", "sends the tab at MARKER to chrome://extensions"},
};

// After the header. Values reach the Apple-events script as its arguments, so only the browser's
// identifier is pasted into its text, and only after its characters were checked. The letters are
// spelled out because a range such as A-Z follows the locale in a shell's patterns.
const char* const body = R"(
command="${1-}"
if [ "$command" = launch ]; then
    app="${2-}"
    case "$app" in
    /*.app) ;;
    *) exit 2 ;;
    esac
    shift 2
    exec /usr/bin/open -n -a "$app" --args "$@"
fi

browser="${2-}"
case "$browser" in
'' | *[!ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-]*) exit 2 ;;
esac

case "$command" in
front)
    body='    set w to front window
    set t to active tab of w
    return (URL of t) & linefeed & (id of w) & linefeed & (id of t)'
    ;;
switch)
    body='    repeat with w in windows
        set i to 0
        repeat with t in tabs of w
            set i to i + 1
            if URL of t is (item 3 of argv) then
                set active tab index of w to i
                set index of w to 1
                activate
                return true
            end if
        end repeat
    end repeat
    return false'
    ;;
raise)
    body='    set u to item 3 of argv
    set h to item 4 of argv
    repeat with w in windows
        if URL of active tab of w is u then
            set index of w to 1
            return true
        end if
    end repeat
    if h is not "" then
        repeat with w in windows
            if URL of active tab of w contains h then
                set index of w to 1
                return true
            end if
        end repeat
    end if
    return false'
    ;;
close)
    body='    try
        set t to tab id ((item 4 of argv) as integer) of window id ((item 3 of argv) as integer)
        if URL of t is (item 5 of argv) then
            close t
            return true
        end if
    end try
    return false'
    ;;
extensions)
    body='    repeat with w in windows
        set n to 0
        repeat with t in tabs of w
            set n to n + 1
            if URL of t is (item 3 of argv) then
                set URL of t to "chrome://extensions/"
                set active tab index of w to n
                set index of w to 1
                return true
            end if
        end repeat
    end repeat
    return false'
    ;;
*)
    exit 2
    ;;
esac

exec /usr/bin/osascript - "$@" <<SCRIPT
on run argv
with timeout of 3 seconds
tell application id "$browser"
$body
end tell
end timeout
end run
SCRIPT
)";

// The interpreter line and the version sentence must stay the first two lines, since
// savedVersion() looks for the number on the second.
QString makeContents() {
    QString text = QStringLiteral("#!/bin/sh\n# ") + versionSentence + QString::number(version)
        + QStringLiteral(".\n"
                         "# macOS lets an App Store app open a browser profile, or work with a\n"
                         "# browser's tabs, only through a script you saved in its Application\n"
                         "# Scripts folder. Brevanto runs this one with one of these commands:\n");
    // The longest usage, "close BROWSER WINDOW TAB URL", has 28 characters, so padding to 29
    // leaves at least one space before the comment. A longer usage would not be cut but would run
    // into its comment.
    for (const auto& [usage, comment] : commands)
        text += QStringLiteral("#    ") + QString::fromLatin1(usage).leftJustified(29) + QString::fromLatin1(comment)
            + u'\n';
    text += QStringLiteral("# BROWSER is a Chromium browser's bundle ID, such as com.google.Chrome.\n");
    return text + QString::fromUtf8(body);
}

// The scripts folder's path, made or not.
QString scriptsFolder() {
    return Paths::data() + QStringLiteral("/Application Scripts");
}

// The saved script's path when its folder is there and private; asking makes no folder.
std::optional<QString> savedFile() {
    const QString scripts = scriptsFolder();
    if (!PrivateFiles::isPrivateFolder(scripts))
        return std::nullopt;
    return scripts + u'/' + fileName;
}

// The version the saved script carries, read afresh; nothing when there is no script to run.
std::optional<int> savedVersion() {
    const auto file = savedFile();
    if (!file)
        return std::nullopt;
    const QFileInfo info(*file);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    const auto bytes = readFile(*file, scriptCap);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    // Empty lines are dropped, so this looks at the second non-empty line, where makeContents()
    // puts the version.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return std::nullopt;
    const qsizetype at = lines[1].indexOf(versionSentence);
    if (at < 0)
        return std::nullopt;
    // Takes the digits right after the sentence: in "version 12." the scan stops at the full stop
    // and yields 12.
    qsizetype end = at + versionSentence.size();
    const qsizetype start = end;
    while (end < lines[1].size() && lines[1][end] >= u'0' && lines[1][end] <= u'9')
        ++end;
    bool ok = false;
    const int number = lines[1].mid(start, end - start).toInt(&ok);
    // No digits, or a number too large for an int, gives 0: the script then counts as outdated
    // rather than missing, and run() refuses it.
    return ok ? number : 0;
}

// Invalid UTF-8 gives an empty text, which run() treats like a stream that printed nothing.
QString decoded(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

using Done = std::function<void(std::optional<QString> output, std::optional<QString> error)>;

// Passes done either the output or the error, never both; without a usable script it does so
// before returning. A copy older than the current version still runs as long as its number is at
// least 1. The text in late replaces the general time-out message.
void run(const QStringList& arguments, double timeout, const std::optional<QString>& late, Done done) {
    const auto file = savedFile();
    const auto saved = savedVersion();
    if (!file || !saved || *saved < 1)
        return done(std::nullopt, notSaved);
    const bool tabCommand = arguments.isEmpty() || arguments.first() != u"launch";
    UserTask::run(*file, arguments, timeout, [tabCommand, late, done = std::move(done)](UserTask::Result result) {
        if (const auto* failed = std::get_if<UserTask::NotStarted>(&result))
            return done(std::nullopt, failed->description);
        if (std::holds_alternative<UserTask::TimedOut>(result))
            return done(std::nullopt, late.value_or(tookTooLong));
        const auto& finished = std::get<UserTask::Finished>(result);
        const QString output = decoded(finished.output);
        const QString errors = decoded(finished.errors);
        // Set before the success check, so that a failed command is recorded too. A finished tab
        // command without the code clears the flag, while one that timed out or never started
        // leaves the earlier answer standing.
        if (tabCommand)
            deniedFlag = errors.contains(QStringLiteral("-1743"));
        // The script's own error text is preferred; the task's description stands in when that
        // text is empty or not valid UTF-8.
        if (!finished.succeeded)
            return done(std::nullopt, errors.isEmpty() ? finished.description : errors);
        done(Text::trimmed(output), std::nullopt);
    });
}

}

const QString& contents() {
    static const QString text = makeContents();
    return text;
}

std::optional<QString> folder() {
    const QString support = Paths::data();
    const QString scripts = scriptsFolder();
    if (!QDir().mkpath(support) || !PrivateFiles::ensurePrivateFolder(scripts))
        return std::nullopt;
    return scripts;
}

// Goes through folder(), so asking for this path creates the scripts folder when needed;
// savedFile() builds the same path without creating anything.
std::optional<QString> url() {
    const auto scripts = folder();
    if (!scripts)
        return std::nullopt;
    return *scripts + u'/' + fileName;
}

State state() {
    const auto saved = savedVersion();
    if (!saved)
        return State::missing;
    // A copy numbered higher than this program's version also counts as ready.
    return *saved >= version ? State::ready : State::outdated;
}

bool current() {
    return state() == State::ready;
}

void launch(const QString& app, const QStringList& arguments, std::function<void(std::optional<QString>)> done) {
    run(QStringList{QStringLiteral("launch"), app} + arguments, launchLimit, std::nullopt,
        [done = std::move(done)](const std::optional<QString>&, const std::optional<QString>& error) { done(error); });
}

std::optional<QString> tabs(const QString& command, const QString& bundleID, const QStringList& arguments,
                            double timeout) {
    struct Box {
        std::mutex lock;
        std::optional<QString> answer;
        QSemaphore ready;
    };
    // Shared between this call and the callback, so a result that arrives after the wait has ended
    // still writes into live memory.
    const auto box = std::make_shared<Box>();
    run(QStringList{command, bundleID} + arguments, timeout, QStringLiteral("the browser didn't answer"),
        [box](const std::optional<QString>& output, const std::optional<QString>& error) {
            {
                std::lock_guard guard(box->lock);
                if (!error)
                    box->answer = output;
            }
            // Released only after the answer is stored, so the waiting thread cannot read it too
            // early. When run() refuses at once, this happens before the wait begins, which then
            // ends immediately.
            box->ready.release();
        });
    // The extra second gives the task's own time limit a chance to report first: a timeout of 3
    // waits up to 4000 ms. Zero, negative, infinite or NaN timeouts wait 1 second, and the cap of
    // one day keeps the milliseconds (86,401,000) within an int.
    const double wait = std::isfinite(timeout) && timeout > 0 ? std::min(timeout, 86400.0) + 1 : 1;
    if (!box->ready.tryAcquire(1, int(std::ceil(wait * 1000))))
        return std::nullopt;
    std::lock_guard guard(box->lock);
    return box->answer;
}

bool denied() {
    return deniedFlag;
}

}
