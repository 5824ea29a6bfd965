#include "SelfTest/Families.h"

namespace SelfTest {

ProfilePtr Run::lastToastProfile() const {
    return shownToasts->isEmpty() ? nullptr : shownToasts->last().profile;
}

QString describe(const Mode& mode) {
    if (const auto* pick = std::get_if<Modes::Pick>(&mode))
        return QStringLiteral("pick(url: \"") + pick->url + QStringLiteral("\")");
    return std::holds_alternative<Modes::Home>(mode) ? QStringLiteral("home") : QStringLiteral("search");
}

QString describe(const QStringList& list) {
    QStringList quoted;
    for (const QString& each : list)
        quoted.append(u'"' + each + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

}
