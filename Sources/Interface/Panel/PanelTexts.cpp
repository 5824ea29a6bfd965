/*
 * Lets QML reach the link splitter, the age wording and the clock. A link that cannot be split
 * gives an empty map, so a view has to test for its keys before using them.
 */
#include "Interface/Panel/PanelTexts.h"

#include "Interface/Panel/FooterAge.h"
#include "Interface/Panel/LinkText.h"
#include "Platform/Clock.h"

QVariantMap PanelTextsObject::linkParts(const QString& url) const {
    const auto parts = LinkText::parts(url);
    if (!parts)
        return {};
    return {{QStringLiteral("userInfo"), parts->userInfo},
            {QStringLiteral("host"), parts->host},
            {QStringLiteral("port"), parts->port},
            {QStringLiteral("rest"), parts->rest}};
}

QString PanelTextsObject::ago(double then, double now) const {
    return FooterAge::ago(then, now);
}

double PanelTextsObject::now() const {
    return Clock::now();
}
