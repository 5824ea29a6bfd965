#include "Links/CleanRules.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>

extern const char embeddedCleanRules[];
extern const std::size_t embeddedCleanRulesSize;

namespace CleanRules {
namespace {

QString wholeName(const QString& rule) {
    return QStringLiteral("^(?:") + rule + QStringLiteral(")$");
}

// A member that is not an array of strings counts as an empty list; an expression that does
// not compile is dropped by itself.
QList<Regex> expressions(const QJsonValue& member, bool whole = false) {
    QList<Regex> list;
    if (!member.isArray())
        return list;
    const QJsonArray array = member.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return {};
    }
    for (const QJsonValue& item : array) {
        const QString text = whole ? wholeName(item.toString()) : item.toString();
        if (auto compiled = Regex::compile(text, true))
            list.append(std::move(*compiled));
    }
    return list;
}

// Whether an expression keeps its meaning as one branch of an alternation: no back-reference
// (group numbers shift), no named group (names may clash), no inline flag (its reach may change).
bool joinable(const QString& pattern) {
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        const QChar next = pattern[i + 1];
        if (pattern[i] == u'\\') {
            if ((next >= u'1' && next <= u'9') || next == u'k')
                return false;
            ++i;
        } else if (pattern[i] == u'(' && next == u'?') {
            const QStringView rest = QStringView(pattern).mid(i + 2);
            if (!(rest.startsWith(u':') || rest.startsWith(u'=') || rest.startsWith(u'!') || rest.startsWith(u"<=")
                  || rest.startsWith(u"<!")))
                return false;
        }
    }
    return true;
}

// The expressions as one alternation, so that "does any of them match" is one search instead of
// one per expression; nothing when there are too few to gain or one does not join safely. When
// every branch is anchored at the start, so is the whole, and the engine tries one position only.
std::optional<Regex> joined(const QList<Regex>& list) {
    if (list.size() < 2)
        return std::nullopt;
    bool anchored = true;
    QStringList branches;
    for (const Regex& expression : list) {
        if (!joinable(expression.pattern()))
            return std::nullopt;
        anchored = anchored && expression.pattern().startsWith(u'^');
        branches << QStringLiteral("(?:") + expression.pattern() + u')';
    }
    const QString alternation = branches.join(u'|');
    return Regex::compile(anchored ? QStringLiteral("^(?:") + alternation + u')' : alternation, true);
}

bool isComplete(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() == 1;
}

// The parameter rules split into the names they spell out, found in a set, and the others,
// matched as expressions.
void prepareParams(Provider& provider) {
    const qsizetype wrapping = wholeName(QString()).size();
    for (const Regex& param : std::as_const(provider.params)) {
        const QString rule = param.pattern().mid(4, param.pattern().size() - wrapping);
        if (const auto names = RuleLiterals::spelledOut(rule)) {
            provider.paramNames.insert(names->begin(), names->end());
        } else {
            provider.otherParams.append(param);
            // Names are short: two letters already tell most of them apart.
            provider.otherParamNeeds.push_back(RuleLiterals::required(rule, 2));
        }
    }
}

std::optional<Provider> build(const QJsonObject& object, LiteralScan& scan) {
    if (isComplete(object.value(QLatin1String("completeProvider"))))
        return std::nullopt;
    const QJsonValue pattern = object.value(QLatin1String("urlPattern"));
    if (!pattern.isString())
        return std::nullopt;
    auto compiled = Regex::compile(pattern.toString(), true);
    if (!compiled)
        return std::nullopt;
    Provider provider(std::move(*compiled));
    provider.exceptions = expressions(object.value(QLatin1String("exceptions")));
    provider.redirections = expressions(object.value(QLatin1String("redirections")));
    provider.raw = expressions(object.value(QLatin1String("rawRules")));
    provider.params = expressions(object.value(QLatin1String("rules")), true);
    provider.anyException = joined(provider.exceptions);
    provider.anyParam = joined(provider.params);

    provider.matchesAll = provider.pattern.pattern() == QLatin1String(".*");
    provider.patternNeeds = scan.add(RuleLiterals::required(provider.pattern.pattern()));
    for (const Regex& exception : std::as_const(provider.exceptions))
        provider.exceptionNeeds.push_back(scan.add(RuleLiterals::required(exception.pattern())));
    prepareParams(provider);
    return provider;
}

// Counted before anything is compiled, so that a huge list costs no compile time.
qsizetype expressionCount(const QJsonObject& providers) {
    qsizetype count = 0;
    for (auto it = providers.begin(); it != providers.end(); ++it) {
        const QJsonObject provider = it.value().toObject();
        count += 1;
        for (const char* member : {"exceptions", "redirections", "rawRules", "rules"})
            count += provider.value(QLatin1String(member)).toArray().size();
    }
    return count;
}

}

std::optional<QList<Provider>> parse(const QByteArray& bytes) {
    if (bytes.size() > maxDocumentBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue providersValue = document.object().value(QLatin1String("providers"));
    if (!providersValue.isObject())
        return std::nullopt;
    const QJsonObject providers = providersValue.toObject();
    for (auto it = providers.begin(); it != providers.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
    }
    if (providers.size() > maxProviders || expressionCount(providers) > maxExpressions)
        return std::nullopt;

    // Providers act in the order the document writes them, which a JSON object does not keep:
    // find each name in the text itself.
    const QString text = QString::fromUtf8(bytes);
    const QString marker = QStringLiteral("\"providers\"");
    const qsizetype found = text.indexOf(marker);
    const qsizetype from = found < 0 ? 0 : found + marker.size();
    struct Placed {
        qsizetype position;
        QString name;
    };
    std::vector<Placed> order;
    for (const QString& name : providers.keys()) {
        const qsizetype at = text.indexOf(u'"' + name + u'"', from);
        order.push_back({at < 0 ? text.size() : at, name});
    }
    std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
        return a.position != b.position ? a.position < b.position : a.name < b.name;
    });

    const auto scan = std::make_shared<LiteralScan>();
    QList<Provider> list;
    for (const Placed& placed : order) {
        if (auto provider = build(providers.value(placed.name).toObject(), *scan))
            list.append(std::move(*provider));
    }
    for (qsizetype position = 0; position < list.size(); ++position) {
        Provider& provider = list[position];
        scan->addProvider(int(position), provider.patternNeeds);
        provider.position = int(position);
        provider.scan = scan;
    }
    return list;
}

const QList<Provider>& builtIn() {
    static const QList<Provider> list =
        parse(QByteArray::fromRawData(embeddedCleanRules, qsizetype(embeddedCleanRulesSize)))
            .value_or(QList<Provider>());
    return list;
}

bool acceptable(const QList<Provider>& list) {
    return list.size() * 10 >= builtIn().size() * 8;
}

namespace {

constexpr double refreshGap = 21600;   // seconds
constexpr double maxAgeDays = 7;

std::mutex lock;
double refreshed = -std::numeric_limits<double>::infinity();
std::optional<QList<Provider>> loaded;

std::optional<QList<Provider>> acceptableList(const QByteArray& bytes) {
    auto list = parse(bytes);
    if (!list || !acceptable(*list))
        return std::nullopt;
    return list;
}

}

QList<Provider> current() {
    std::lock_guard guard(lock);
    if (!loaded) {
        const auto bytes = readFile(Paths::cache() + u'/' + QLatin1String(cacheFileName), maxDocumentBytes);
        const auto cached = bytes ? acceptableList(*bytes) : std::nullopt;
        loaded = cached ? *cached : builtIn();
    }
    return *loaded;
}

void refresh() {
    {
        std::lock_guard guard(lock);
        const double now = Clock::now();
        if (now - refreshed < refreshGap)
            return;
        refreshed = now;
    }
    // The acceptance test compiles the list; keep it, so that the same bytes are not compiled
    // twice.
    std::optional<std::pair<QByteArray, QList<Provider>>> accepted;
    const auto bytes = cachedDownload(QLatin1String(cacheFileName), QString::fromLatin1(ListAddresses::cleanRules),
                                      maxAgeDays, [&](const QByteArray& body) {
                                          auto list = acceptableList(body);
                                          if (list)
                                              accepted.emplace(body, std::move(*list));
                                          return list.has_value();
                                      });
    std::optional<QList<Provider>> fresh;
    if (bytes && accepted && accepted->first == *bytes)
        fresh = accepted->second;
    else if (bytes)
        fresh = acceptableList(*bytes);

    std::lock_guard guard(lock);
    loaded = fresh ? *fresh : builtIn();
}

void resetForTesting() {
    std::lock_guard guard(lock);
    refreshed = -std::numeric_limits<double>::infinity();
    loaded.reset();
}

}
