#include "Platform/AppRegistry.h"

#include "Platform/Bundle.h"
#include "Platform/UserHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <mutex>
#include <vector>

namespace AppRegistry {

namespace {

std::mutex foldersMutex;
std::optional<QStringList> foldersOverride;

struct Installed {
    QString path;
    QVariantMap info;
};

bool isBundleName(const QString& name) {
    return name.endsWith(u".app") && name != u".app";
}

// Plain text order of names: Unicode code points, case-sensitive, so the order never depends
// on the locale or on the order the file system lists a folder in.
bool codePointLess(const QString& a, const QString& b) {
    return a.toUcs4() < b.toUcs4();
}

// Bundles in one folder and, for folders that are not bundles, one level further down
// (Utilities/X.app); nothing deeper, so a symlinked folder can never lead into a loop.
void scanFolder(const QString& folder, int depth, QSet<QString>& seen, std::vector<Installed>& found) {
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end(), codePointLess);
    for (const QString& name : names) {
        const QString path = QDir::cleanPath(folder + u'/' + name);
        if (isBundleName(name)) {
            // A bundle is never searched for further bundles, with or without an Info.plist.
            if (seen.contains(path))
                continue;
            if (auto info = Bundle::infoDictionary(path)) {
                seen.insert(path);
                found.push_back({path, std::move(*info)});
            }
        } else if (depth == 0) {
            scanFolder(path, depth + 1, seen, found);
        }
    }
}

std::vector<Installed> installed() {
    std::vector<Installed> found;
    QSet<QString> seen;
    for (const QString& folder : folders()) {
        if (folder.isEmpty())
            continue;
        scanFolder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), 0, seen, found);
    }
    return found;
}

// Schemes are ASCII by their grammar; only those letters fold, so no locale or Unicode case
// mapping can make two different schemes equal.
bool sameScheme(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

bool opens(const QVariantMap& info, QStringView scheme) {
    const QVariant types = info.value(QStringLiteral("CFBundleURLTypes"));
    if (types.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& type : types.toList()) {
        if (type.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant schemes = type.toMap().value(QStringLiteral("CFBundleURLSchemes"));
        if (schemes.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant& name : schemes.toList()) {
            if (name.typeId() == QMetaType::QString && sameScheme(name.toString(), scheme))
                return true;
        }
    }
    return false;
}

// A part that is not all digits counts as 0. Parts are compared as digit strings so that no
// length of number can overflow: without leading zeros, the longer one is larger.
QStringView numberPart(QStringView part) {
    if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    while (!part.isEmpty() && part.front() == u'0')
        part = part.mid(1);
    return part;
}

int compareParts(QStringView a, QStringView b) {
    a = numberPart(a);
    b = numberPart(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareVersions(const QVariant& a, const QVariant& b) {
    const QString textA = a.typeId() == QMetaType::QString ? a.toString() : QString();
    const QString textB = b.typeId() == QMetaType::QString ? b.toString() : QString();
    const QList<QStringView> partsA = QStringView(textA).split(u'.');
    const QList<QStringView> partsB = QStringView(textB).split(u'.');
    for (qsizetype i = 0; i < std::max(partsA.size(), partsB.size()); ++i) {
        const int order = compareParts(partsA.value(i), partsB.value(i));
        if (order != 0)
            return order;
    }
    return 0;
}

}

QStringList folders() {
    {
        const std::lock_guard lock(foldersMutex);
        if (foldersOverride)
            return *foldersOverride;
    }
    // A run kept inside a home of its own (a test's child process) names its folders, or none.
    if (qEnvironmentVariableIsSet("BREVANTO_APPLICATION_FOLDERS"))
        return qEnvironmentVariable("BREVANTO_APPLICATION_FOLDERS").split(u':', Qt::SkipEmptyParts);
    QStringList list{QStringLiteral("/Applications")};
    list.append(QDir::cleanPath(UserHome::folder() + QStringLiteral("/Applications")));
    return list;
}

void setFoldersForTesting(std::optional<QStringList> folders) {
    const std::lock_guard lock(foldersMutex);
    foldersOverride = std::move(folders);
}

QStringList bundles() {
    QStringList result;
    for (const Installed& app : installed())
        result.append(app.path);
    return result;
}

QStringList applicationsOpening(QStringView scheme) {
    QStringList result;
    for (const Installed& app : installed()) {
        if (opens(app.info, scheme))
            result.append(app.path);
    }
    return result;
}

std::optional<QString> applicationFor(QStringView bundleID) {
    const QString versionKey = QStringLiteral("CFBundleShortVersionString");
    std::optional<Installed> best;
    for (Installed& app : installed()) {
        const QVariant identifier = app.info.value(QStringLiteral("CFBundleIdentifier"));
        if (identifier.typeId() != QMetaType::QString || identifier.toString() != bundleID)
            continue;
        // Only a strictly higher version replaces the one found first.
        if (!best || compareVersions(app.info.value(versionKey), best->info.value(versionKey)) > 0)
            best = std::move(app);
    }
    if (!best)
        return std::nullopt;
    return best->path;
}

}
