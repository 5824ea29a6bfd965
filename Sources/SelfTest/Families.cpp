/*
 * Helpers the scenario families share: sending the store's notices to a list, writing modes, lists
 * and sizes as text for the checks' details, and finding a profile by name.
 */
#include "SelfTest/Families.h"

#include <QSizeF>

namespace SelfTest {

ProfilePtr Run::lastToastProfile() const {
    // Reads shownToasts even while sendToastsTo has the notices going to another list.
    return shownToasts->isEmpty() ? nullptr : shownToasts->last().profile;
}

void Run::sendToastsTo(const std::shared_ptr<QList<Choice>>& list) {
    // The old connection goes first, so no notice reaches two lists; the new one's lambda shares
    // ownership of its list.
    QObject::disconnect(toasting_);
    if (list)
        toasting_ = QObject::connect(store.get(), &Store::showToast, store.get(),
                                     [list](const Choice& choice) { list->append(choice); });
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

QString describe(const QSizeF& size) {
    const auto number = [](double value) {
        // A whole number gets a decimal: 640 becomes 640.0, while 640.5 stays as it is.
        QString text = QString::number(value, 'g', 15);
        return text.contains(u'.') || text.contains(u'e') ? text : text + QStringLiteral(".0");
    };
    return u'(' + number(size.width()) + QStringLiteral(", ") + number(size.height()) + u')';
}

ProfilePtr named(const Store& store, const QString& name) {
    for (const ProfilePtr& profile : store.profiles()) {
        if (profile->name() == name)
            return profile;
    }
    return nullptr;
}

}
