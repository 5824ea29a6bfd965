#include "Brevanto/CLI.h"

#include "Base/Paths.h"
#include "Base/Text.h"
#include "BrowserData/BrowserChecks.h"
#include "BrowserData/Discovery.h"
#include "BrowserData/OpenProfiles.h"
#include "Links/CleanLink.h"
#include "Links/GoogleAccountLinks.h"
#include "Links/LinkOrigin.h"
#include "Links/ShortLinks.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/RunningApps.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

// "id=version" pairs, as an earlier "--check" printed them; malformed parts are skipped.
QHash<QString, QString> seenVersions(const QString& argument) {
    QHash<QString, QString> seen;
    for (const QString& part : argument.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0 || equals == part.size() - 1)
            continue;
        seen.insert(part.left(equals), part.mid(equals + 1));
    }
    return seen;
}

}

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void standardOutput(const QString& line) {
    writeLine(stdout, line);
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
    if (!isShortLink(call.argument)) {
        call.print(QStringLiteral("Not a known short-link site; no request sent."));
        return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto expanded = expandShortLink(call.argument, 1);
    const QString text =
        expanded ? cleanLink(*expanded, 0.1) : QStringLiteral("Couldn't expand; it would be routed as it is.");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    call.print(text + QString::asprintf("  (%.0f ms)", ms));
    return 0;
}

// A signed 32-bit decimal and nothing else; anything else is process 0.
qint32 processArgument(const QString& argument) {
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(argument).hasMatch())
        return 0;
    bool ok = false;
    const qint32 pid = QStringView(argument).mid(argument.startsWith(u'+') ? 1 : 0).toInt(&ok);
    return ok ? pid : 0;
}

// Whether the process would count as a command line when it hands over a link.
int runOrigin(const Call& call) {
    const qint32 pid = processArgument(call.argument);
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
    if (words.isEmpty()) {
        writeLine(stderr, call.mode + QStringLiteral(" needs a link; see the list at the top of main."));
        return 2;
    }
    QString link = cleanLink(words[0], 0.1);
    if (words.size() > 1)
        link = googleAccountLink(link, words[1]);
    call.print(link);
    return 0;
}

// Every mode: those with an argument, then the bare ones.
constexpr Mode table[] = {
    {.name = u"--find", .argument = Argument::required, .handler = runFind},
    {.name = u"--route", .argument = Argument::required, .handler = runRoute},
    {.name = u"--check", .argument = Argument::optional, .handler = runCheck},
    {.name = u"--clean", .argument = Argument::required, .beforeDiscovery = true, .handler = runClean},
    {.name = u"--expand", .argument = Argument::required, .beforeDiscovery = true, .handler = runExpand},
    {.name = u"--origin", .argument = Argument::required, .beforeDiscovery = true, .handler = runOrigin},
    {.name = u"--order", .argument = Argument::optional, .handler = runOrder},
    {.name = u"--browsers", .handler = runBrowsers},
    {.name = u"--profiles", .handler = runProfiles},
    // Looks only for running copies of itself.
    {.name = u"--quit", .beforeDiscovery = true, .handler = runQuit},
};

int runMode(const Mode& mode, const QString& argument, const Print& print) {
    const Moment start = std::chrono::steady_clock::now();
    const std::vector<BrowserPtr> browsers = mode.beforeDiscovery ? std::vector<BrowserPtr>() : discoverBrowsers();
    return mode.handler({mode.name.toString(), argument, browsers, start, print});
}

}

const Mode* modeNamed(QStringView name) {
    const auto found =
        std::find_if(std::begin(table), std::end(table), [&](const Mode& mode) { return mode.name == name; });
    return found == std::end(table) ? nullptr : found;
}

int run(const QString& mode, const QString& argument, const Print& print) {
    const Mode* found = modeNamed(mode);
    if (!found || found->argument == Argument::none)
        return 2;
    return runMode(*found, argument, print);
}

int run(const QString& mode, const Print& print) {
    const Mode* found = modeNamed(mode);
    if (!found || found->argument != Argument::none)
        return 2;
    return runMode(*found, {}, print);
}

void browsersReport(const std::vector<BrowserPtr>& browsers, const Print& print) {
    std::size_t profiles = 0;
    for (const BrowserPtr& browser : browsers) {
        print(browser->name() + QStringLiteral("  ") + browser->bundleID() + QStringLiteral("  (")
              + rawValue(browser->family()) + u')');
        print(QStringLiteral("  app:  ") + browser->app());
        print(QStringLiteral("  data: ") + browser->data());
        for (const ProfilePtr& profile : browser->profiles()) {
            QString line = QStringLiteral("  - ") + fitted(shownID(*profile), 22) + u' ' + profile->name();
            if (!profile->email().isEmpty())
                line += QStringLiteral("  <") + profile->email() + u'>';
            if (const auto container = profile->container())
                line += QStringLiteral("  container ") + QString::number(*container);
            print(line);
            ++profiles;
        }
    }
    print(QString::number(browsers.size()) + QStringLiteral(" browsers, ") + QString::number(profiles)
          + QStringLiteral(" profiles"));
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
    print(json.isEmpty() ? QStringLiteral("[]") : QString::fromUtf8(json));
}

void checkReport(const std::vector<BrowserPtr>& browsers, const QString& argument, const Print& print) {
    const BrowserCheck check = checkBrowsers(browsers, seenVersions(argument));
    QStringList identifiers = check.versions.keys();
    std::stable_sort(identifiers.begin(), identifiers.end(), Text::plainLess);
    for (const QString& identifier : identifiers)
        print(identifier + u' ' + check.versions.value(identifier));
    if (check.problems.isEmpty())
        print(QStringLiteral("Every browser's profiles are where they were read."));
    else
        print(check.problems.join(u'\n'));
}

int quit(const Print& print) {
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> others = RunningApps::applications(ownIdentifier());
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
