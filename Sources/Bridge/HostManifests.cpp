#include "Bridge/HostManifests.h"

#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Bridge/BrowserExtension.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace BrowserExtension {
namespace {

QString manifestName() {
    return hostName + QStringLiteral(".json");
}

// Found through a desktop entry rather than as an application bundle; the simulated world lays
// out every browser the macOS way, whatever application lends it a name.
bool installedTheLinuxWay(const Browser& browser) {
    return !Simulation::active() && browser.app().endsWith(QStringLiteral(".desktop"));
}

QString baseFolder() {
    return Simulation::root().value_or(Paths::appSupport());
}

bool ownedByUserOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Makes the missing folders of path, each private; the caller finds out by writing.
void makeFolders(const QString& path) {
    QString done;
    for (const QString& part : QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts)) {
        done += u'/' + part;
        ::mkdir(QFile::encodeName(done).constData(), 0700);
    }
}

bool sameBytes(const QString& file, const QByteArray& bytes) {
    const auto current = readFile(file, bytes.size() + 1);
    return current && *current == bytes;
}

bool writeIfChanged(const QString& file, const QByteArray& bytes) {
    if (sameBytes(file, bytes))
        return false;
    makeFolders(QFileInfo(file).path());
    return PrivateFiles::writeOwnedFile(file, bytes);
}

}

QStringList manifestURLs(const Browser& browser) {
    const QString name = manifestName();
    switch (browser.family()) {
    case Family::safari:
        return {};
    case Family::firefox:
        if (installedTheLinuxWay(browser))
            return {Paths::home() + QStringLiteral("/.mozilla/native-messaging-hosts/") + name};
        return {baseFolder() + QStringLiteral("/Mozilla/NativeMessagingHosts/") + name};
    case Family::chromium:
        break;
    }
    QStringList files{browser.data() + QStringLiteral("/NativeMessagingHosts/") + name};
    // Brave in the macOS layout reads Chrome's hosts as well as its own.
    if (!installedTheLinuxWay(browser) && browser.bundleID().startsWith(QStringLiteral("com.brave.Browser")))
        files << baseFolder() + QStringLiteral("/Google/Chrome/NativeMessagingHosts/") + name;
    return files;
}

std::optional<QString> manifestURL(const Browser& browser) {
    const QStringList files = manifestURLs(browser);
    return files.isEmpty() ? std::nullopt : std::optional(files.front());
}

QByteArray manifest(const QString& executable, Family family) {
    QJsonObject object{
        {QStringLiteral("name"), hostName},
        {QStringLiteral("description"),
         QStringLiteral("Brevanto: opens links clicked in the browser in the right profile")},
        {QStringLiteral("path"), executable},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    if (family == Family::firefox) {
        object.insert(QStringLiteral("allowed_extensions"), QJsonArray{firefoxID()});
    } else {
        QJsonArray origins;
        for (const QString& id : ids())
            origins.append(QStringLiteral("chrome-extension://") + id + u'/');
        object.insert(QStringLiteral("allowed_origins"), origins);
    }
    // QJsonObject keeps its keys sorted, so the bytes depend on the values alone.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

namespace {

// The executable's path with every link resolved, when it may be named in a manifest.
std::optional<QString> trustedExecutable(const QString& executable) {
    if (!executable.startsWith(u'/'))
        return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(executable).constData(), resolved))
        return std::nullopt;
    QByteArray path(resolved);
    const QString canonical = QFile::decodeName(path);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !ownedByUserOrRoot(info)
        || (info.st_mode & 022) != 0 || (info.st_mode & 0100) == 0)
        return std::nullopt;
    // The folder holding it must be closed to others; a folder above may be shared only when its
    // sticky bit keeps others from renaming what they do not own (the temporary folder).
    bool holder = true;
    while (path.size() > 1) {
        path.truncate(std::max<qsizetype>(path.lastIndexOf('/'), 1));
        if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownedByUserOrRoot(info))
            return std::nullopt;
        const bool othersWrite = (info.st_mode & 022) != 0;
        if (othersWrite && (holder || (info.st_mode & S_ISVTX) == 0))
            return std::nullopt;
        holder = false;
    }
    return canonical;
}

}

bool isTrustedExecutable(const QString& executable) {
    return trustedExecutable(executable).has_value();
}

std::vector<BrowserPtr> install(const std::vector<BrowserPtr>& browsers, const QString& executable) {
    std::vector<BrowserPtr> changed;
    // The file checked is the file named: a link on the way could be pointed elsewhere later.
    const auto checked = trustedExecutable(executable);
    if (!checked)
        return changed;
    QSet<QString> written;
    for (const BrowserPtr& browser : browsers) {
        if (browser->family() == Family::safari || !QFileInfo(browser->data()).isDir())
            continue;
        const QByteArray bytes = manifest(*checked, browser->family());
        bool wrote = false;
        for (const QString& file : manifestURLs(*browser)) {
            if (written.contains(file) || !writeIfChanged(file, bytes))
                continue;
            written.insert(file);
            wrote = true;
        }
        if (wrote)
            changed.push_back(browser);
    }
    return changed;
}

void uninstall(const std::vector<BrowserPtr>& browsers) {
    for (const BrowserPtr& browser : browsers) {
        for (const QString& file : manifestURLs(*browser))
            QFile::remove(file);
    }
    for (const BrowserPtr& browser : browsers) {
        if (const auto offer = storeOfferURL(*browser))
            QFile::remove(*offer);
    }
}

std::optional<QString> storeOfferURL(const Browser& browser) {
    if (browser.family() != Family::chromium || installedTheLinuxWay(browser))
        return std::nullopt;
    return browser.data() + QStringLiteral("/External Extensions/") + storeID + QStringLiteral(".json");
}

QByteArray storeOffer() {
    static const QByteArray bytes = "{\"external_update_url\": \"https://clients2.google.com/service/update2/crx\"}";
    return bytes;
}

std::vector<BrowserPtr> offerFromStore(const std::vector<BrowserPtr>& browsers) {
    std::vector<BrowserPtr> changed;
    for (const BrowserPtr& browser : browsers) {
        const auto file = storeOfferURL(*browser);
        if (!file || !QFileInfo(browser->data()).isDir())
            continue;
        if (writeIfChanged(*file, storeOffer()))
            changed.push_back(browser);
    }
    return changed;
}

}
