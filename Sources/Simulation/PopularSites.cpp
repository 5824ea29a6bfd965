/*
 * Joins three cached lists into a ranked sample of sites: the Tranco top thousand, kept where the
 * Chrome UX Report puts the host in its top bucket and the block list names neither form of it.
 * Each list is fetched in turn, and the first that cannot be had ends the run with a Failure. The
 * monthly list comes packed and goes through gunzip, an external process bounded in time and size.
 * installSeedLists fills the same cache beforehand under the same file names, so it has to run
 * before popularSites to have an effect.
 */
#include "Simulation/PopularSites.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Numbers.h"
#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Platform/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace Simulation {

namespace {

const QString trancoName = QStringLiteral("the Tranco list");
const QString cruxName = QStringLiteral("the Chrome UX Report list");
const QString blockName = QStringLiteral("the StevenBlack list");

const QString latestFile = QStringLiteral("tranco-latest.json");
const QString topFile = QStringLiteral("tranco-top1k.csv");
const QString blockFile = QStringLiteral("adult-hosts.txt");
const QString cruxPrefix = QStringLiteral("crux-us-");
const QString cruxSeedFile = QStringLiteral("crux-us-seed.csv.gz");

constexpr double weekDays = 7;
constexpr double monthFileDays = 3650;   // a month's file never changes once published
// Last month's file may not be out yet, so up to two older months are tried after it.
constexpr int cruxMonthsTried = 3;

// The unpacked list is a few MiB; anything far beyond that is not the list.
constexpr qint64 maxUnpackedBytes = 256ll << 20;
constexpr int gunzipMilliseconds = 120'000;

// "YYYYMM" of the month that lies monthsBack months before the clock's date (in UTC).
QString monthStamp(int monthsBack) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(toInt64(Clock::now() * 1000), QTimeZone::utc());
    // addMonths crosses years and shortens the day where needed: one month before 31 March is the
    // end of February, and before January comes December of the year before.
    const QDate month = now.date().addMonths(-monthsBack);
    return QString::asprintf("%04d%02d", month.year(), month.month());
}

QString cruxFile(int monthsBack) {
    return cruxPrefix + monthStamp(monthsBack) + QStringLiteral(".csv.gz");
}

// The identifier goes into the next download's address, so only a plain word is taken.
bool isPlainIdentifier(const QString& id) {
    // Without this test an empty identifier would pass the loop and count as plain.
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

std::optional<QString> trancoIdentifier(const QByteArray& body) {
    // Malformed JSON gives a null document, which is not an object, so it ends as nothing just
    // like a missing or non-text identifier.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue id = document.object().value(QStringLiteral("list_id"));
    if (!id.isString() || !isPlainIdentifier(id.toString()))
        return std::nullopt;
    return id.toString();
}

// One list's lines, each split at commas, with empty lines and empty fields left out.
std::vector<QStringList> csvRows(const QString& text) {
    std::vector<QStringList> rows;
    for (const QString& line : Text::lines(text))
        rows.push_back(line.split(u',', Qt::SkipEmptyParts));
    return rows;
}

QSet<QString> popularHosts(const QString& crux) {
    QSet<QString> hosts;
    for (const QStringList& fields : csvRows(crux)) {
        // The second field is the rank bucket, and only the top one, 1000, counts. Rows of another
        // shape, such as a heading, drop out here too.
        if (fields.size() != 2 || fields[1] != u"1000")
            continue;
        const auto host = hostOf(fields[0]);
        if (host && !host->isEmpty())
            hosts.insert(*host);
    }
    return hosts;
}

// The result is a view into the caller's text and must not outlive it; blockedHosts copies it into
// a string at once.
QStringView trimmedOfSpacesAndTabs(QStringView text) {
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

// Only lines that begin with the prefix carry a host; comments, blank lines and other entries are
// passed over.
QSet<QString> blockedHosts(const QString& list) {
    static const QString prefix = QStringLiteral("0.0.0.0 ");
    QSet<QString> hosts;
    for (const QString& line : Text::lines(list))
        if (line.startsWith(prefix))
            hosts.insert(trimmedOfSpacesAndTabs(QStringView(line).mid(prefix.size())).toString());
    return hosts;
}

// Drops every other month's file, so that the cache keeps one.
void removeOtherMonths(const QString& kept) {
    const QDir folder(Paths::cache());
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name.startsWith(cruxPrefix) && name != kept)
            QFile::remove(folder.filePath(name));
}

}

// Sites keep the order of the Tranco list, so position in the result reflects rank.
std::vector<PopularSite> popularSites() {
    const auto latest = cachedDownload(latestFile, QString::fromLatin1(ListAddresses::trancoLatest), weekDays);
    const auto id = latest ? trancoIdentifier(*latest) : std::nullopt;
    // Covers both a failed download and an answer without a usable identifier.
    if (!id)
        throw Failure(trancoName);
    // The identifier fixes which edition of the list is fetched; the closing 1000 asks for its
    // first thousand rows.
    const QString topAddress = QString::fromLatin1(ListAddresses::trancoDownload) + *id + QStringLiteral("/1000");
    const auto top = cachedDownload(topFile, topAddress, weekDays);
    if (!top)
        throw Failure(trancoName);

    std::optional<QByteArray> packed;
    QString monthFile;
    // The shipped copy stands for last month's file only while no month's file was ever fetched.
    const bool noMonthYet = QDir(Paths::cache()).entryList({cruxPrefix + u'*'}, QDir::Files).isEmpty();
    // Stops at the first month that yields data and leaves its name in monthFile. In March the
    // tries are February, January and December.
    for (int monthsBack = 1; monthsBack <= cruxMonthsTried && !packed; ++monthsBack) {
        monthFile = cruxFile(monthsBack);
        const QString address =
            QString::fromLatin1(ListAddresses::cruxUnitedStates) + monthStamp(monthsBack) + QStringLiteral(".csv.gz");
        packed = cachedDownload(monthFile, address, monthFileDays, {},
                                monthsBack == 1 && noMonthYet ? cruxSeedFile : QString());
    }
    if (!packed)
        throw Failure(cruxName);
    const auto crux = gunzip(*packed);
    // Reached only once a month's file was had, so a failed search never empties the cache.
    removeOtherMonths(monthFile);
    if (!crux)
        throw Failure(cruxName);

    const auto block = cachedDownload(blockFile, QString::fromLatin1(ListAddresses::adultHosts), weekDays);
    if (!block)
        throw Failure(blockName);

    const QSet<QString> popular = popularHosts(QString::fromUtf8(*crux));
    const QSet<QString> blocked = blockedHosts(QString::fromUtf8(*block));
    std::vector<PopularSite> sites;
    for (const QStringList& fields : csvRows(QString::fromUtf8(*top))) {
        if (fields.size() != 2)
            continue;
        const QString site = fields[1].trimmed();
        const QString www = QStringLiteral("www.") + site;
        // A listing under either name drops the site, whichever one would have been chosen below.
        if (blocked.contains(site) || blocked.contains(www))
            continue;
        // The www host wins when both are popular. The first value stays the bare site, the second
        // is the host people actually visit; a site popular under neither name is left out.
        if (popular.contains(www))
            sites.push_back({site, www});
        else if (popular.contains(site))
            sites.push_back({site, site});
    }
    return sites;
}

// Returns nothing on a failed start, a timeout, oversized output or an unsuccessful exit; partial
// output is never handed back.
std::optional<QByteArray> gunzip(const QByteArray& data) {
    // QProcess feeds the input and drains the output together while waiting, so neither pipe
    // can fill up and stall the other; its writes never raise SIGPIPE when gunzip quits early.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/gunzip"), {QStringLiteral("-c")});
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(data);
    // gunzip reads until its input ends, so without this it would wait for more data. Bytes still
    // queued are written first.
    process.closeWriteChannel();

    const QDeadlineTimer deadline(gunzipMilliseconds);
    QByteArray output;
    // Waiting after the kill lets the child end before the QProcess object is destroyed.
    auto giveUp = [&process] {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return giveUp();
        // Waits at most a second at a time, so the deadline is looked at again even when no output
        // comes.
        if (!process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)))
            && process.state() != QProcess::NotRunning)
            process.waitForFinished(10);   // no output yet: let it run instead of spinning
        output += process.readAllStandardOutput();
        // Checked every round, so a small input that unpacks to a huge output is stopped early
        // instead of filling memory.
        if (output.size() > maxUnpackedBytes)
            return giveUp();
    }
    // Output may arrive between the last read and the moment the exit is noticed.
    output += process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so both are tested.
    if (output.size() > maxUnpackedBytes || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

// The monthly seed is stored under last month's name, the first one popularSites tries.
void installSeedLists(const QString& seedFolder) {
    const struct {
        QString seed;
        QString cached;
    } lists[] = {
        {latestFile, latestFile},
        {topFile, topFile},
        {cruxSeedFile, cruxFile(1)},
        {blockFile, blockFile},
    };
    const QString cache = Paths::cache();
    // Copying does not create folders, so on a first run every copy would fail without this.
    QDir().mkpath(cache);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(toInt64(Clock::now() * 1000), QTimeZone::utc());
    for (const auto& list : lists) {
        const QString target = cache + u'/' + list.cached;
        // A seed that is missing or cannot be copied is skipped silently and the remaining lists
        // still get their turn.
        if (QFileInfo::exists(target) || !QFile::copy(seedFolder + u'/' + list.seed, target))
            continue;
        // Dated by the program's clock, so the copy counts as just downloaded; a read-only seed
        // would otherwise stay read-only in the cache.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
        QFile copy(target);
        // setFileTime works only on an open file; if opening fails, the copy stays but keeps its
        // own date.
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(now, QFileDevice::FileModificationTime);
    }
}

}
