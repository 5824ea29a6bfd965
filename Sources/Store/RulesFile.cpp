/*
 * Writes and reads the JSON form of a rules file, and finds the profiles its entries mean. encode
 * builds the three lists and passes Qt's indented text through spacedColons; decode checks size,
 * header and then every entry, and throws a Failure at the first thing that does not fit, so a
 * caller gets a complete RulesFile or none. A profile is described by browser, name and email
 * instead of its key. Who::match looks for the profile that fits such a description, and Matches
 * keeps the answers for one file, so it has to be built from the file whose entries are then
 * looked up.
 */
#include "Store/RulesFile.h"

#include "Base/Text.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

using Kind = RulesFile::Failure::Kind;

// The indented form with a blank on each side of every member's colon, the layout of the
// desktop platform's pretty printer that rules files are written in. Qt puts each member on a
// line of its own, starting with its name, and escapes every quote inside a text, so the colon
// to widen is the one right after the line's first text.
QByteArray spacedColons(const QByteArray& indented) {
    QByteArray out;
    // Each widened colon adds one byte. The extra sixteenth is only an estimate that saves
    // regrowing, and the text may exceed it.
    out.reserve(indented.size() + indented.size() / 16);
    bool first = true;
    for (const QByteArray& line : indented.split('\n')) {
        // The break goes before every line but the first, so the pieces join as they were split
        // and a break at the very end is kept.
        if (!first)
            out.append('\n');
        first = false;
        qsizetype at = 0;
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at < line.size() && line[at] == '"') {
            qsizetype end = at + 1;
            // A backslash takes the next byte with it, so an escaped quote inside a name does not
            // end the name.
            while (end < line.size() && line[end] != '"')
                end += line[end] == '\\' ? 2 : 1;
            if (end + 1 < line.size() && line[end + 1] == ':') {
                // For four blanks and then "site": "x", the opening quote is at 4 and the closing
                // one at 9. The first 10 bytes are copied, " :" follows, and the rest is taken
                // from byte 11, which begins with Qt's own blank.
                out.append(line.left(end + 1)).append(" :").append(line.mid(end + 2));
                continue;
            }
        }
        out.append(line);
    }
    return out;
}

[[noreturn]] void notOurs() {
    throw RulesFile::Failure(Kind::notOurs);
}

// Two empty texts count as the same, which is why match checks that an email is not empty before
// comparing it.
bool sameText(const QString& a, const QString& b) {
    return Text::lower(a) == Text::lower(b);
}

// A missing key reads as an undefined value, which is no string, so it is refused like a wrong
// type.
QString required(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        notOurs();
    return value.toString();
}

// Missing and null both read as absent; any other type refuses the file.
std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        notOurs();
    return value.toString();
}

double finite(const QJsonValue& value) {
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        notOurs();
    return value.toDouble();
}

double requiredNumber(const QJsonObject& object, QLatin1String key) {
    return finite(object.value(key));
}

QJsonObject requiredObject(const QJsonValue& value) {
    if (!value.isObject())
        notOurs();
    return value.toObject();
}

// A list of exactly most entries passes. A longer one refuses the file instead of being cut, so
// nothing is dropped unnoticed.
QJsonArray optionalList(const QJsonObject& object, QLatin1String key, qsizetype most) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray() || value.toArray().size() > most)
        notOurs();
    return value.toArray();
}

// The email is written even when empty; decodeWho also takes a missing or null one and reads it as
// empty.
QJsonObject encode(const RulesFile::Who& who) {
    return {{QStringLiteral("browser"), who.browser},
            {QStringLiteral("name"), who.name},
            {QStringLiteral("email"), who.email}};
}

RulesFile::Who decodeWho(const QJsonValue& value) {
    const QJsonObject object = requiredObject(value);
    return {required(object, QLatin1String("browser")), required(object, QLatin1String("name")),
            optionalText(object, QLatin1String("email")).value_or(QString())};
}

}

const char* RulesFile::Failure::what() const noexcept {
    return kind_ == Kind::newer ? "rules file of a newer version" : "not a rules file";
}

RulesFile::Who RulesFile::Who::of(const Profile& profile) {
    return {profile.browser().name(), profile.name(), profile.email()};
}

// Three passes, the closest fit first: browser and email, then browser and name, then email in any
// browser. A profile with the right browser and email therefore wins over one with the right
// browser and name, wherever they stand in the list. Within a pass the first in the list is taken,
// and null means that none fits.
ProfilePtr RulesFile::Who::match(const std::vector<ProfilePtr>& profiles) const {
    std::vector<ProfilePtr> sameBrowser;
    for (const ProfilePtr& profile : profiles) {
        if (sameText(profile->browser().name(), browser))
            sameBrowser.push_back(profile);
    }
    if (!email.isEmpty()) {
        for (const ProfilePtr& profile : sameBrowser) {
            if (sameText(profile->email(), email))
                return profile;
        }
    }
    // The email is not compared here, so a profile of the same browser and name is accepted even
    // if its email differs.
    for (const ProfilePtr& profile : sameBrowser) {
        if (sameText(profile->name(), name))
            return profile;
    }
    // Without this check a description with no email would fit the first profile that has none,
    // whatever its browser.
    if (!email.isEmpty()) {
        for (const ProfilePtr& profile : profiles) {
            if (sameText(profile->email(), email))
                return profile;
        }
    }
    return nullptr;
}

namespace {

// Lengths first, so that no two descriptions share a key whatever their texts hold.
QString keyOf(const RulesFile::Who& who) {
    // Browser "ab" with name "c" gives "2:1:0:abc", and browser "a" with name "bc" gives
    // "1:2:0:abc"; without the lengths both would read "abc".
    return QString::number(who.browser.size()) + u':' + QString::number(who.name.size()) + u':'
        + QString::number(who.email.size()) + u':' + who.browser + who.name + who.email;
}

}

RulesFile::Matches::Matches(const RulesFile& file, const std::vector<ProfilePtr>& profiles) {
    const auto add = [&](const Who& who) {
        const QString key = keyOf(who);
        // Many entries share a profile, so each distinct description is matched against the list
        // once. A null answer is stored too, so a profile that is not here is not searched for
        // again.
        if (!found_.contains(key))
            found_.insert(key, who.match(profiles));
    };
    for (const Site& rule : file.rules)
        add(rule.profile);
    for (const App& rule : file.appRules)
        add(rule.profile);
    for (const Pick& pick : file.learned)
        add(pick.profile);
}

// Gives null both for a description that fits no profile and for one that was not in the file at
// construction.
ProfilePtr RulesFile::Matches::of(const Who& who) const {
    return found_.value(keyOf(who));
}

QString RulesFile::Who::label() const {
    return browser + QStringLiteral(" · ") + name;
}

QString RulesFile::Result::summary() const {
    const QString siteRules = rules == 1 ? QCoreApplication::translate("RulesFile", "1 site rule")
                                         : QCoreApplication::translate("RulesFile", "%n site rules", nullptr, rules);
    const QString appRuleCount = appRules == 1
        ? QCoreApplication::translate("RulesFile", "1 app rule")
        : QCoreApplication::translate("RulesFile", "%n app rules", nullptr, appRules);
    const QString pickCount = picks == 1 ? QCoreApplication::translate("RulesFile", "1 learned pick")
                                         : QCoreApplication::translate("RulesFile", "%n learned picks", nullptr, picks);
    QString text =
        QCoreApplication::translate("RulesFile", "Imported %1, %2 and %3.").arg(siteRules, appRuleCount, pickCount);
    if (!missing.isEmpty()) {
        // A file can name thousands: the message stays a line or two.
        const QString names = missing.size() <= missingNamed
            ? missing.join(QStringLiteral(", "))
            : QCoreApplication::translate("RulesFile", "%1 and %2 more")
                  .arg(missing.first(missingNamed).join(QStringLiteral(", ")),
                       QString::number(missing.size() - missingNamed));
        text += missing.size() == 1
            ? QCoreApplication::translate("RulesFile",
                                          " Skipped what belongs to a profile this computer doesn't have: %1.")
                  .arg(names)
            : QCoreApplication::translate("RulesFile",
                                          " Skipped what belongs to profiles this computer doesn't have: %1.")
                  .arg(names);
    }
    return text;
}

QByteArray RulesFile::encode() const {
    QJsonArray siteList;
    for (const Site& rule : rules) {
        // The leading :: is needed because the member encode hides the free function of that name.
        // A date that is not finite becomes 0 here, which keeps the rule: JSON has no such number,
        // and decode refuses a file where "added" is not one.
        siteList.append(QJsonObject{{QStringLiteral("site"), rule.site},
                                    {QStringLiteral("profile"), ::encode(rule.profile)},
                                    {QStringLiteral("added"), std::isfinite(rule.added) ? rule.added : 0.0}});
    }
    QJsonArray appList;
    for (const App& rule : appRules) {
        // Unlike a site rule, an app rule whose date is not finite is left out altogether.
        if (!std::isfinite(rule.added))
            continue;
        QJsonObject object{{QStringLiteral("app"), rule.app},
                           {QStringLiteral("profile"), ::encode(rule.profile)},
                           {QStringLiteral("added"), rule.added}};
        // Left out when absent instead of written as empty, so that decode reads it back as
        // absent; source and path of a pick are handled the same way.
        if (rule.mac)
            object.insert(QStringLiteral("mac"), *rule.mac);
        appList.append(object);
    }
    QJsonArray pickList;
    for (const Pick& pick : learned) {
        // A single weight or time that is not finite would make decode refuse the whole file, so
        // only that pick is given up.
        if (!std::isfinite(pick.weight) || !std::isfinite(pick.time))
            continue;
        QJsonObject object{{QStringLiteral("site"), pick.site},
                           {QStringLiteral("profile"), ::encode(pick.profile)},
                           {QStringLiteral("weight"), pick.weight},
                           {QStringLiteral("time"), pick.time}};
        if (pick.source)
            object.insert(QStringLiteral("source"), *pick.source);
        if (pick.path)
            object.insert(QStringLiteral("path"), *pick.path);
        pickList.append(object);
    }
    // Qt keeps an object's keys in sorted order and leaves "/" unescaped.
    const QJsonObject file{
        {QStringLiteral("format"), format},   {QStringLiteral("version"), version},
        {QStringLiteral("from"), from},       {QStringLiteral("exported"), std::isfinite(exported) ? exported : 0.0},
        {QStringLiteral("rules"), siteList},  {QStringLiteral("appRules"), appList},
        {QStringLiteral("learned"), pickList}};
    return spacedColons(QJsonDocument(file).toJson(QJsonDocument::Indented));
}

RulesFile RulesFile::decode(const QByteArray& bytes) {
    // Checked before parsing, so that no work or memory goes into a file over the limit.
    if (bytes.size() > maxBytes)
        notOurs();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty input and a list at the top level both end here, as neither gives an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        notOurs();
    const QJsonObject object = document.object();

    RulesFile file;
    file.format = required(object, QLatin1String("format"));
    if (file.format != formatName)
        notOurs();
    // The header is read first: a later version may change everything after it, and is still
    // recognised as ours.
    const double version = requiredNumber(object, QLatin1String("version"));
    // Whole numbers only, and tested before the comparison below: 2.5 is refused as not a rules
    // file, while 2 and 3 are reported as newer.
    if (std::floor(version) != version)
        notOurs();
    if (version >= 2)
        throw Failure(Kind::newer);
    // Converting a double outside the range of qint64 is undefined. The check above bounds the
    // version from above and this one from below, so the conversion that follows is defined.
    if (version < -1e15)
        notOurs();
    file.version = qint64(version);
    file.from = optionalText(object, QLatin1String("from")).value_or(QString());
    const QJsonValue exported = object.value(QLatin1String("exported"));
    // A missing or null export time reads as 0, but one of another type still refuses the file.
    file.exported = exported.isUndefined() || exported.isNull() ? 0 : finite(exported);

    // One unfit entry refuses the whole file, in this list and the two after it. Members that are
    // not asked for by name are ignored.
    for (const QJsonValue& value : optionalList(object, QLatin1String("rules"), maxRules)) {
        const QJsonObject entry = requiredObject(value);
        file.rules.append({required(entry, QLatin1String("site")), decodeWho(entry.value(QLatin1String("profile"))),
                           requiredNumber(entry, QLatin1String("added"))});
    }
    for (const QJsonValue& value : optionalList(object, QLatin1String("appRules"), maxAppRules)) {
        const QJsonObject entry = requiredObject(value);
        file.appRules.append({required(entry, QLatin1String("app")), optionalText(entry, QLatin1String("mac")),
                              decodeWho(entry.value(QLatin1String("profile"))),
                              requiredNumber(entry, QLatin1String("added"))});
    }
    for (const QJsonValue& value : optionalList(object, QLatin1String("learned"), maxPicks)) {
        const QJsonObject entry = requiredObject(value);
        // Site, profile, weight and time have to be there; only source and path may be missing.
        Pick pick;
        pick.site = required(entry, QLatin1String("site"));
        pick.source = optionalText(entry, QLatin1String("source"));
        pick.profile = decodeWho(entry.value(QLatin1String("profile")));
        pick.weight = requiredNumber(entry, QLatin1String("weight"));
        pick.time = requiredNumber(entry, QLatin1String("time"));
        pick.path = optionalText(entry, QLatin1String("path"));
        file.learned.append(std::move(pick));
    }
    return file;
}
