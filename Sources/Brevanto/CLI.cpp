#include "Brevanto/CLI.h"

#include "Base/Paths.h"
#include "Base/Text.h"
#include "BrowserData/BrowserChecks.h"
#include "BrowserData/Discovery.h"
#include "BrowserData/OpenProfiles.h"
#include "BrowserData/SimulationSwitch.h"
#include "Links/CleanLink.h"
#include "Links/GoogleAccountLinks.h"
#include "Links/LinkOrigin.h"
#include "Links/ShortLinks.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/RunningApps.h"
#include "Platform/UserDefaults.h"
#include "Ranking/ProfileOrder.h"
#include "Shell/RunningCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <signal.h>

namespace CLI {
namespace {

// A copy run from outside its bundle goes by the application's identifier; its standard user
// defaults are kept under the same name.
QString ownIdentifier() {
    return Bundle::mainIdentifier().value_or(BuildInfo::bundleIdentifier);
}

// The id as "--browsers" shows it: a folder path by its last component.
QString shownID(const Profile& profile) {
    if (!profile.id().contains(u'/'))
        return profile.id();
    // Cleaned first, so that a trailing "/" does not leave an empty name.
    return QFileInfo(QDir::cleanPath(profile.id())).fileName();
}

// "id=version" pairs, as an earlier "--check" printed them; malformed parts are skipped, and the
// first of them is named in badPart.
QHash<QString, QString> seenVersions(const QString& argument, QString* badPart = nullptr) {
    QHash<QString, QString> seen;
    for (const QString& part : argument.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0 || equals == part.size() - 1) {
            if (badPart && badPart->isNull())
                *badPart = part;
            continue;
        }
        seen.insert(part.left(equals), part.mid(equals + 1));
    }
    return seen;
}

QString quoted(const QString& text) {
    return u'“' + text + u'”';
}

}

void writeLine(std::FILE* stream, const QString& line) {
    // Names and titles come from files anyone may write; an escape sequence in one would drive
    // the terminal. Shown as the log shows them, nothing is interpreted.
    const QByteArray bytes = Log::escaped(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void standardOutput(const QString& line) {
    writeLine(stdout, line);
}

void standardError(const QString& line) {
    writeLine(stderr, line);
}

QString counted(qint64 count, QStringView one, QStringView many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many).toString();
}

bool followPathSetting() {
    const UserDefaults defaults(ownIdentifier(), Paths::preferences());
    const auto value = defaults.value(QStringLiteral("browserLinksFollowPath"));
    if (value && value->typeId() == QMetaType::Bool)
        return value->toBool();
    return true;
}

int notInThisBuild(const QString& what) {
    writeLine(stderr, what + QStringLiteral(" is not in this build."));
    return 2;
}

namespace {

// The ranking modes report on an index of the browsers' data (with page words for "--find")
// and on the profiles open now.
void withRanking(const Call& call, bool pages, const std::function<void(const Ranking&)>& report) {
    const Index index(call.browsers, pages, {});
    const Moment indexTime = std::chrono::steady_clock::now();
    const OpenMap open = openProfiles(call.browsers);
    report({call.browsers, index, open, call.start, indexTime});
}

int runFind(const Call& call) {
    withRanking(call, true,
                [&](const Ranking& ranking) { linkReport(ranking, call.mode, call.argument, false, call.print); });
    return 0;
}

int runRoute(const Call& call) {
    withRanking(call, false, [&](const Ranking& ranking) {
        linkReport(ranking, call.mode, call.argument, followPathSetting(), call.print);
    });
    return 0;
}

int runOrder(const Call& call) {
    withRanking(call, false, [&](const Ranking& ranking) {
        const double now = Clock::now();
        orderReport(ranking, call.argument, now, Clock::zoneOffset(now), call.print);
    });
    return 0;
}

int runCheck(const Call& call) {
    checkReport(call.browsers, call.argument, call.print);
    return 0;
}

int runBrowsers(const Call& call) {
    browsersReport(call.browsers, call.print);
    return 0;
}

int runProfiles(const Call& call) {
    profilesReport(call.browsers, call.print);
    return 0;
}

int runQuit(const Call& call) {
    return quit(call.print);
}

// Where a short link leads, cleaned, with the time the look-up and the cleaning took.
int runExpand(const Call& call) {
    ShortLinks::refresh();
    if (!ShortLinks::hasList()) {
        call.print(QStringLiteral("The list of short-link sites couldn't be fetched, so no link counts as short; "
                                  "no request sent."));
        return 0;
    }
    if (!isShortLink(call.argument)) {
        call.print(QStringLiteral("Not a known short-link site; no request sent."));
        return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    const ShortLinks::Expansion expanded = ShortLinks::expand(call.argument, 1);
    const QString text = expanded.link
        ? cleanLink(*expanded.link, 0.1)
        : QStringLiteral("Couldn't expand (") + expanded.why + QStringLiteral("); it would be routed as it is.");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    call.print(text + QString::asprintf("  (%.0f ms)", ms));
    return 0;
}

// A process number: decimal digits, perhaps after a "+", within 1 and the 32-bit limit; nothing
// for anything else.
std::optional<qint32> processArgument(const QString& argument) {
    static const QRegularExpression decimal(QStringLiteral("\\A\\+?[0-9]+\\z"));
    if (!decimal.match(argument).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint32 pid = QStringView(argument).mid(argument.startsWith(u'+') ? 1 : 0).toInt(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

QString refuseOrigin(const QString& mode, const QString& argument) {
    const auto pid = processArgument(argument);
    if (!pid)
        return mode + QStringLiteral(" takes the number of a running process, not ") + quoted(argument) + u'.';
    // A process of another user answers EPERM: it runs all the same.
    if (::kill(*pid, 0) != 0 && errno == ESRCH)
        return mode + QStringLiteral(" takes the number of a running process; no process ") + QString::number(*pid)
            + QStringLiteral(" is running.");
    return {};
}

QString refuseOrder(const QString& mode, const QString& argument) {
    if (argument.isEmpty() || profileOrderFromRaw(argument))
        return {};
    return mode + QStringLiteral(" takes smart, mostUsed, lastUsed, openFirst or alphabetical, not ") + quoted(argument)
        + u'.';
}

QString refuseCheck(const QString& mode, const QString& argument) {
    QString badPart;
    seenVersions(argument, &badPart);
    if (badPart.isNull())
        return {};
    return mode
        + QStringLiteral(
               " takes id=version pairs joined by commas (com.google.Chrome=120.0,org.mozilla.firefox=130.0); ")
        + quoted(badPart) + QStringLiteral(" is not one.");
}

bool isEmailAddress(const QString& text) {
    static const QRegularExpression address(QStringLiteral("\\A[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+\\z"));
    return address.match(text).hasMatch();
}

QString refuseClean(const QString& mode, const QString& argument) {
    const QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return needsArgument(*modeNamed(mode));
    if (words.size() > 1 && !isEmailAddress(words[1]))
        return mode + QStringLiteral(" takes a link and, after it, an e-mail address; ") + quoted(words[1])
            + QStringLiteral(" is not an e-mail address.");
    return {};
}

// Whether the process would count as a command line when it hands over a link.
int runOrigin(const Call& call) {
    const qint32 pid = processArgument(call.argument).value_or(0);
    if (startedFromShell(pid))
        call.print(QStringLiteral("from a command line"));
    else if (hostsShell(pid))
        call.print(QStringLiteral("an app with a shell inside"));
    else
        call.print(QStringLiteral("not from a command line"));
    return 0;
}

// The link as cleaning leaves it, and with an e-mail address in that Google account's form.
int runClean(const Call& call) {
    const QStringList words = call.argument.split(u' ', Qt::SkipEmptyParts);
    QString link = cleanLink(words[0], 0.1);
    if (words.size() > 1)
        link = googleAccountLink(link, words[1]);
    call.print(link);
    return 0;
}

// Every mode: those with an argument, then the bare ones.
constexpr Mode table[] = {
    {.name = u"--find", .argument = Argument::required, .usage = u"<text>", .handler = runFind},
    {.name = u"--route", .argument = Argument::required, .usage = u"<link>", .handler = runRoute},
    {.name = u"--check",
     .argument = Argument::optional,
     .usage = u"[id=version,...]",
     .refusal = refuseCheck,
     .handler = runCheck},
    {.name = u"--clean",
     .argument = Argument::required,
     .usage = u"<link> [e-mail]",
     .beforeDiscovery = true,
     .refusal = refuseClean,
     .handler = runClean},
    {.name = u"--expand",
     .argument = Argument::required,
     .usage = u"<link>",
     .beforeDiscovery = true,
     .handler = runExpand},
    {.name = u"--origin",
     .argument = Argument::required,
     .usage = u"<process number>",
     .beforeDiscovery = true,
     .refusal = refuseOrigin,
     .handler = runOrigin},
    {.name = u"--order",
     .argument = Argument::optional,
     .usage = u"[smart|mostUsed|lastUsed|openFirst|alphabetical]",
     .refusal = refuseOrder,
     .handler = runOrder},
    {.name = u"--browsers", .handler = runBrowsers},
    {.name = u"--profiles", .handler = runProfiles},
    // Looks only for running copies of itself.
    {.name = u"--quit", .beforeDiscovery = true, .handler = runQuit},
};

int runMode(const Mode& mode, const QString& argument, const Print& print, const Print& error) {
    const QString name = mode.name.toString();
    // A refused argument ends the mode before anything is discovered or built.
    if (mode.refusal) {
        if (const QString refused = mode.refusal(name, argument); !refused.isEmpty()) {
            error(refused);
            return 2;
        }
    }
    const Moment start = std::chrono::steady_clock::now();
    const std::vector<BrowserPtr> browsers = mode.beforeDiscovery ? std::vector<BrowserPtr>() : discoverBrowsers();
    return mode.handler({name, argument, browsers, start, print});
}

}

std::span<const Mode> modes() {
    return table;
}

QString usage(const Mode& mode) {
    return mode.usage.isEmpty() ? mode.name.toString() : mode.name.toString() + u' ' + mode.usage.toString();
}

QString needsArgument(const Mode& mode) {
    return mode.name.toString() + QStringLiteral(" needs an argument: ") + usage(mode);
}

const Mode* modeNamed(QStringView name) {
    const auto found =
        std::find_if(std::begin(table), std::end(table), [&](const Mode& mode) { return mode.name == name; });
    return found == std::end(table) ? nullptr : found;
}

int run(const QString& mode, const QString& argument, const Print& print, const Print& error) {
    const Mode* found = modeNamed(mode);
    if (!found || found->argument == Argument::none)
        return 2;
    return runMode(*found, argument, print, error);
}

int run(const QString& mode, const Print& print, const Print& error) {
    const Mode* found = modeNamed(mode);
    if (!found || found->argument != Argument::none)
        return 2;
    return runMode(*found, {}, print, error);
}

void browsersReport(const std::vector<BrowserPtr>& browsers, const Print& print) {
    // Folder names are shown whole: two Firefox folders may differ only at their ends.
    QStringList shownIDs;
    for (const BrowserPtr& browser : browsers) {
        for (const ProfilePtr& profile : browser->profiles())
            shownIDs << shownID(*profile);
    }
    const qsizetype width = columnWidth(shownIDs, 22);
    qint64 profiles = 0;
    for (const BrowserPtr& browser : browsers) {
        print(browser->name() + QStringLiteral("  ") + browser->bundleID() + QStringLiteral("  (")
              + rawValue(browser->family()) + u')');
        print(QStringLiteral("  app:  ") + browser->app());
        print(QStringLiteral("  data: ") + browser->data());
        for (const ProfilePtr& profile : browser->profiles()) {
            QString line = QStringLiteral("  - ") + fitted(shownID(*profile), width) + u' ' + profile->name();
            if (!profile->email().isEmpty())
                line += QStringLiteral("  <") + profile->email() + u'>';
            if (const auto container = profile->container())
                line += QStringLiteral("  container ") + QString::number(*container);
            print(line);
            ++profiles;
        }
    }
    print(counted(qint64(browsers.size()), u"browser", u"browsers") + QStringLiteral(", ")
          + counted(profiles, u"profile", u"profiles"));
}

void profilesReport(const std::vector<BrowserPtr>& browsers, const Print& print) {
    QJsonArray list;
    for (const BrowserPtr& browser : browsers) {
        for (const ProfilePtr& profile : browser->profiles()) {
            // QJsonObject keeps its members sorted by name, as scripts may expect.
            list.append(QJsonObject{{QStringLiteral("app"), browser->app()},
                                    {QStringLiteral("browser"), browser->name()},
                                    {QStringLiteral("email"), profile->email()},
                                    {QStringLiteral("key"), profile->key()},
                                    {QStringLiteral("label"), profile->label()},
                                    {QStringLiteral("name"), profile->name()}});
        }
    }
    QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Indented);
    if (json.endsWith('\n'))
        json.chop(1);
    if (json.isEmpty()) {
        print(QStringLiteral("[]"));
        return;
    }
    // Qt escapes the C0 controls in strings but writes DEL, C1 and the line separators as they
    // are; JSON's own escapes keep the text the same and the terminal inert. Outside strings the
    // document is ASCII and its line feeds are its own, so it goes out line by line.
    QString text;
    for (const QChar c : QString::fromUtf8(json)) {
        const char16_t u = c.unicode();
        if ((u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            text += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    for (const QString& line : text.split(u'\n'))
        print(line);
}

void checkReport(const std::vector<BrowserPtr>& browsers, const QString& argument, const Print& print) {
    const BrowserCheck check = checkBrowsers(browsers, seenVersions(argument));
    QStringList identifiers = check.versions.keys();
    std::stable_sort(identifiers.begin(), identifiers.end(), Text::plainLess);
    for (const QString& identifier : identifiers)
        print(identifier + u' ' + check.versions.value(identifier));
    if (check.problems.isEmpty())
        print(QStringLiteral("Every browser's profiles are where they were read."));
    // One line each, so that a line break inside a problem shows as an escape.
    for (const QString& problem : check.problems)
        print(problem);
}

int quit(const Print& print) {
    const qint64 self = QCoreApplication::applicationPid();
    // Only its own kind: `--simulate --quit` ends the simulated application, `--quit` the real one.
    QList<qint64> others = RunningApps::applications(RunningCopy::registeredAs(ownIdentifier(), Simulation::active()));
    others.removeAll(self);
    if (others.isEmpty()) {
        print(QStringLiteral("Brevanto isn't running."));
        return 0;
    }
    for (const qint64 pid : others)
        RunningApps::terminate(pid);
    const auto anyRunning = [&] {
        return std::any_of(others.begin(), others.end(), [](qint64 pid) { return !RunningApps::isTerminated(pid); });
    };
    // At most 50 steps of a tenth of a second; a copy that has quit ends the wait at once.
    for (int pass = 0; pass < 50 && anyRunning(); ++pass)
        QThread::msleep(100);
    if (anyRunning()) {
        print(QStringLiteral("Brevanto didn't quit within 5 s."));
        return 1;
    }
    print(QStringLiteral("✓ Brevanto quit."));
    return 0;
}

}
