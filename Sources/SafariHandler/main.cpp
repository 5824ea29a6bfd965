// The Safari handler's process. Safari would start it and hand it requests; no Safari runs here,
// so it takes one request on standard input instead -- a JSON object with the extension's
// "message" and the Safari "profile" -- and writes the answer as one JSON line.
#include "Platform/AppExtension.h"
#include "SafariHandler/SafariWebExtensionHandler.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>

int main() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    // A request is one line of the protocol, whose lines are bounded.
    const QJsonObject request = QJsonDocument::fromJson(input.read(1 << 20)).object();
    AppExtension::Item item;
    if (request.value(QStringLiteral("message")).isObject())
        item.userInfo.insert(AppExtension::messageKey, request.value(QStringLiteral("message")).toObject());
    if (request.value(QStringLiteral("profile")).isString())
        item.userInfo.insert(AppExtension::profileKey, request.value(QStringLiteral("profile")).toString());
    AppExtension::Context context({item});
    SafariWebExtensionHandler::beginRequest(context);
    const QVariantMap answer = context.completed()->front().userInfo.value(AppExtension::messageKey).toMap();
    const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    return 0;
}
