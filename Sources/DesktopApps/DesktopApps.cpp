/*
 * Turns installed bundles and desktop entries into records of the apps that can take links,
 * leaving out browsers and this application, and answers which app owns a scheme and where an app
 * lies. Bundles are judged by their property list and code signature, desktop entries by their
 * MIME types alone. The public questions copy their hook under one lock and call the copy, or ask
 * the system when the hook is empty. The hooks are the only state that changes here, so each
 * default answer reflects the system at the time of the call.
 */
#include "DesktopApps/DesktopApps.h"

#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Platform/AppRegistry.h"
#include "Platform/Bundle.h"
#include "Platform/CodeSigning.h"
#include "Platform/DesktopEntries.h"

#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <mutex>

namespace DesktopApps {
namespace {

// Written by tests and the self-test while the store's background scan may read them.
std::mutex hookLock;
// The three hooks stay empty until a setter fills them. Read them through current() and write them
// through replace(), which hold hookLock.
InstalledHook installedHook;
OwnerHook ownerHook;
LocateHook locateHook;

const QString associatedDomainsKey = QStringLiteral("com.apple.developer.associated-domains");
const QString appLinksPrefix = QStringLiteral("applinks:");
const QString schemeHandlerPrefix = QStringLiteral("x-scheme-handler/");

// Browsers take these; an app that declares nothing else takes no link from them.
bool isBrowserScheme(const QString& scheme) {
    // The comparison is case-sensitive, so schemes must be lower-cased first, as both
    // declaredSchemes overloads do.
    return scheme == u"http" || scheme == u"https" || scheme == u"file" || scheme == u"ftp" || scheme == u"mailto";
}

QStringList sortedOnce(QStringList list) {
    list.removeDuplicates();
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    return list;
}

// A list of texts as a whole: one element of another kind makes it no list at all.
QStringList texts(const QVariant& value) {
    // A list can arrive in either of two variant types; only the QVariantList form can mix kinds
    // and needs its elements checked.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList result;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        result << item.toString();
    }
    return result;
}

// Every scheme the bundle's URL types declare, lower case, the browsers' among them.
QStringList declaredSchemes(const QVariantMap& info) {
    const QVariant types = info.value(QStringLiteral("CFBundleURLTypes"));
    if (types.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = types.toList();
    // One URL type that is not a dictionary voids the whole declaration, just as texts() treats a
    // mixed list.
    if (!std::all_of(list.begin(), list.end(), [](const QVariant& t) { return t.typeId() == QMetaType::QVariantMap; }))
        return {};
    QStringList schemes;
    for (const QVariant& type : list) {
        // A URL type without this key yields an invalid variant, which texts() turns into an empty
        // list, so it adds nothing and the other types still count.
        for (const QString& scheme : texts(type.toMap().value(QStringLiteral("CFBundleURLSchemes"))))
            schemes << Text::lower(scheme);
    }
    return schemes;
}

// For example, "foo", "mailto", "", "bar", "foo" becomes "bar", "foo". The input must still hold
// the browser schemes when the caller tests it for https, so that test uses the declared list and
// not this result.
QStringList usableSchemes(const QStringList& declared) {
    QStringList usable;
    for (const QString& scheme : declared) {
        if (!scheme.isEmpty() && !isBrowserScheme(scheme))
            usable << scheme;
    }
    return sortedOnce(usable);
}

// "applinks:" entries only, without a mode qualifier ("?mode=developer"), lower case.
QStringList claimedDomains(const QStringList& entitlements) {
    QStringList domains;
    for (const QString& entry : entitlements) {
        // The prefix is matched before lower-casing and so must be lower case itself.
        // "applinks:*.Example.com?mode=developer" gives "*.example.com", while
        // "applinks:?mode=developer" leaves an empty domain and is dropped.
        if (!entry.startsWith(appLinksPrefix))
            continue;
        // Whatever follows the first "?" is a qualifier, never the domain itself.
        const QString domain = Text::lower(entry.mid(appLinksPrefix.size()).section(u'?', 0, 0));
        if (!domain.isEmpty())
            domains << domain;
    }
    return sortedOnce(domains);
}

// Takes its argument by value because remove() edits in place. It removes each exact ".app"
// wherever it stands, so "Foo.app.app" becomes "Foo".
QString withoutAppSuffix(QString name) {
    return name.remove(QStringLiteral(".app"));
}

struct Signature {
    std::optional<QString> team;
    QStringList claimed;
};

// Read, never validated; whatever cannot be read leaves no team and no claims.
Signature signatureOf(const QString& bundle) {
    const auto information = CodeSigning::information(bundle);
    if (!information)
        return {};
    Signature signature;
    // Team and claims are read independently: a missing or mistyped team leaves the claims usable,
    // and the other way round.
    const QVariant team = information->value(QString::fromLatin1(CodeSigning::teamKey));
    if (team.typeId() == QMetaType::QString)
        signature.team = team.toString();
    const QVariant entitlements = information->value(QString::fromLatin1(CodeSigning::entitlementsKey));
    if (entitlements.typeId() == QMetaType::QVariantMap)
        signature.claimed = claimedDomains(texts(entitlements.toMap().value(associatedDomainsKey)));
    return signature;
}

// An empty identifier counts as none, since it could not tell one app from another.
std::optional<QString> identifierOf(const QVariantMap& info) {
    const QVariant identifier = info.value(QStringLiteral("CFBundleIdentifier"));
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return std::nullopt;
    return identifier.toString();
}

std::optional<Installed> bundleRecord(const QString& bundle, const std::optional<QString>& own) {
    const auto info = Bundle::infoDictionary(bundle);
    if (!info)
        return std::nullopt;
    const auto identifier = identifierOf(*info);
    // When this application has no identifier of its own, the comparison with an empty optional is
    // false and excludes nothing.
    if (!identifier || identifier == own)
        return std::nullopt;
    const QStringList declared = declaredSchemes(*info);
    // An app that opens https links is a browser, never a desktop app.
    if (declared.contains(u"https"))
        return std::nullopt;
    // The signature is read only after the checks that need the property list alone, so bundles
    // already ruled out cost no signature lookup.
    Signature signature = signatureOf(bundle);
    Installed record;
    record.schemes = usableSchemes(declared);
    record.claimed = std::move(signature.claimed);
    // Either one is enough: an app without schemes of its own stays in the result if its signature
    // claims a domain.
    if (record.schemes.isEmpty() && record.claimed.isEmpty())
        return std::nullopt;
    // The name comes from the bundle's folder, not from its property list: "/Applications/Foo.app"
    // gives "Foo".
    record.app = DesktopApp{*identifier, withoutAppSuffix(QFileInfo(bundle).fileName()), bundle};
    record.team = std::move(signature.team);
    const QVariant background = info->value(QStringLiteral("LSBackgroundOnly"));
    // Only a real Boolean counts; a number or a string under this key leaves the app in the
    // foreground.
    record.background = background.typeId() == QMetaType::Bool && background.toBool();
    return record;
}

QStringList declaredSchemes(const DesktopEntry& entry) {
    QStringList schemes;
    for (const QString& type : entry.mimeTypes) {
        // "x-scheme-handler/Foo" gives "foo"; ordinary MIME types such as "text/html" are passed
        // over.
        if (type.startsWith(schemeHandlerPrefix, Qt::CaseInsensitive))
            schemes << Text::lower(type.mid(schemeHandlerPrefix.size()));
    }
    return schemes;
}

// A desktop entry is never signed: its schemes are all it can offer.
std::optional<Installed> entryRecord(const DesktopEntry& entry, const std::optional<QString>& own) {
    const QStringList declared = declaredSchemes(entry);
    if (declared.contains(u"https"))
        return std::nullopt;
    const QString identifier = desktopBundleIdentifier(entry.id);
    if (identifier == own)
        return std::nullopt;
    Installed record;
    // Team, claims and the background flag keep their defaults, so an entry without a usable
    // scheme has nothing left to offer.
    record.schemes = usableSchemes(declared);
    if (record.schemes.isEmpty())
        return std::nullopt;
    record.app = DesktopApp{identifier, withoutAppSuffix(entry.name), entry.file};
    return record;
}

// Returns a copy made while the lock is held. The caller runs the copy after the lock is released,
// so a slow hook blocks nobody and a hook may itself call a setter without deadlock.
template <typename Hook>
Hook current(const Hook& hook) {
    const std::lock_guard guard(hookLock);
    return hook;
}

template <typename Hook>
void replace(Hook& hook, Hook with) {
    const std::lock_guard guard(hookLock);
    hook = std::move(with);
}

}

std::vector<Installed> installed() {
    const InstalledHook hook = current(installedHook);
    return hook ? hook() : scan();
}

std::optional<DesktopApp> owner(const QString& scheme) {
    const OwnerHook hook = current(ownerHook);
    return hook ? hook(scheme) : systemOwner(scheme);
}

std::optional<QString> locate(const QString& bundleID) {
    const LocateHook hook = current(locateHook);
    return hook ? hook(bundleID) : systemLocation(bundleID);
}

// A call that has already copied the previous hook still finishes with it; only later calls see
// the new one.
void setInstalled(InstalledHook hook) {
    replace(installedHook, std::move(hook));
}

void setOwner(OwnerHook hook) {
    replace(ownerHook, std::move(hook));
}

void setLocate(LocateHook hook) {
    replace(locateHook, std::move(hook));
}

// Bundles come first, then desktop entries, each in the order its source gives. The two are not
// merged, so an app found in both appears twice.
std::vector<Installed> scan() {
    const auto own = Bundle::mainIdentifier();
    std::vector<Installed> result;
    for (const QString& bundle : AppRegistry::bundles()) {
        if (auto record = bundleRecord(bundle, own))
            result.push_back(std::move(*record));
    }
    for (const DesktopEntry& entry : DesktopEntries::installed()) {
        if (auto record = entryRecord(entry, own))
            result.push_back(std::move(*record));
    }
    return result;
}

std::optional<DesktopApp> systemOwner(const QString& scheme) {
    const auto link = Url::parse(QString(scheme + QStringLiteral("://x")));
    if (!link || link->scheme() != scheme)
        return std::nullopt;
    const auto own = Bundle::mainIdentifier();

    // The user's choice first, then the first application that declares the scheme.
    auto entry = DesktopEntries::defaultFor(QString(schemeHandlerPrefix + scheme));
    if (!entry) {
        for (DesktopEntry& candidate : DesktopEntries::installed()) {
            if (candidate.opens(scheme)) {
                entry = std::move(candidate);
                break;
            }
        }
    }
    // An entry that was found settles the answer. If it is this application or a browser, the
    // result is none, and neither another entry nor a bundle is tried.
    if (entry) {
        const QString identifier = desktopBundleIdentifier(entry->id);
        if (identifier == own || entry->opens(u"https"))
            return std::nullopt;
        return DesktopApp{identifier, withoutAppSuffix(entry->name), entry->file};
    }

    // Reached only when no desktop entry takes the scheme. Only the first bundle is considered,
    // even if it is then turned down.
    const QStringList bundles = AppRegistry::applicationsOpening(scheme);
    if (bundles.isEmpty())
        return std::nullopt;
    const QString& bundle = bundles.front();
    const auto info = Bundle::infoDictionary(bundle);
    const auto identifier = info ? identifierOf(*info) : std::nullopt;
    // A bundle counts as a browser when it is also listed for https. That second query comes last,
    // so it runs only for an identified bundle other than this application.
    if (!identifier || identifier == own || AppRegistry::applicationsOpening(u"https").contains(bundle))
        return std::nullopt;
    return DesktopApp{*identifier, withoutAppSuffix(QFileInfo(bundle).fileName()), bundle};
}

std::optional<QString> systemLocation(const QString& bundleID) {
    if (bundleID.isEmpty())
        return std::nullopt;
    if (auto bundle = AppRegistry::applicationFor(bundleID))
        return bundle;
    for (const DesktopEntry& entry : DesktopEntries::installed()) {
        // Identifiers are derived as in entryRecord, so one recorded by scan() finds its entry
        // again, and the file returned matches the url in that record.
        if (desktopBundleIdentifier(entry.id) == bundleID)
            return entry.file;
    }
    return std::nullopt;
}

}
