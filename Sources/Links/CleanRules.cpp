#include "Links/CleanRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>

extern const char embeddedCleanRules[];
extern const std::size_t embeddedCleanRulesSize;

namespace CleanRules {
namespace {

// A member that is not an array of strings counts as an empty list; an expression that does
// not compile is dropped by itself.
QList<Regex> expressions(const QJsonValue& member, bool wholeName = false) {
    QList<Regex> list;
    if (!member.isArray())
        return list;
    const QJsonArray array = member.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return {};
    }
    for (const QJsonValue& item : array) {
        const QString text =
            wholeName ? QStringLiteral("^(?:") + item.toString() + QStringLiteral(")$") : item.toString();
        if (auto compiled = Regex::compile(text, true))
            list.append(std::move(*compiled));
    }
    return list;
}

bool isComplete(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() == 1;
}

std::optional<Provider> build(const QJsonObject& object) {
    if (isComplete(object.value(QLatin1String("completeProvider"))))
        return std::nullopt;
    const QJsonValue pattern = object.value(QLatin1String("urlPattern"));
    if (!pattern.isString())
        return std::nullopt;
    auto compiled = Regex::compile(pattern.toString(), true);
    if (!compiled)
        return std::nullopt;
    return Provider{std::move(*compiled), expressions(object.value(QLatin1String("exceptions"))),
                    expressions(object.value(QLatin1String("redirections"))),
                    expressions(object.value(QLatin1String("rawRules"))),
                    expressions(object.value(QLatin1String("rules")), true)};
}

}

std::optional<QList<Provider>> parse(const QByteArray& bytes) {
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

    QList<Provider> list;
    for (const Placed& placed : order) {
        if (auto provider = build(providers.value(placed.name).toObject()))
            list.append(std::move(*provider));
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

}
