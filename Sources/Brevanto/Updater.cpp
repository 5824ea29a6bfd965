/*
 * Reads the version and the update entries from the main bundle's information dictionary and holds
 * the update controller, if one is started. start() passes the feed and key to the framework
 * function and keeps the controller it returns; the settings calls and checkNow() forward to it,
 * and without one they give false or do nothing more than announce. The shared instance gets an
 * empty framework function, so its start() leaves it not running.
 */
#include "Brevanto/Updater.h"

#include "Platform/Bundle.h"

namespace {

std::optional<QVariantMap> mainInfo() {
    if (const auto bundle = Bundle::mainPath())
        return Bundle::infoDictionary(*bundle);
    return std::nullopt;
}

std::optional<QString> textEntry(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    // A missing key gives an invalid QVariant, so absent entries and those of another type both
    // end here, unconverted.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

}

Updater& Updater::shared() {
    // There is no update framework to start here.
    static Updater instance(mainInfo, {});
    return instance;
}

QString Updater::version() {
    if (const auto info = mainInfo()) {
        if (const auto text = textEntry(*info, QStringLiteral("CFBundleShortVersionString")))
            return *text;
    }
    return QStringLiteral("dev");
}

Updater::Updater(std::function<std::optional<QVariantMap>()> info, Framework framework)
    : info_(std::move(info)), framework_(std::move(framework)) {
}

void Updater::start() {
    // Once a controller is held, further calls change nothing; a start that ended early can be
    // tried again.
    if (controller_)
        return;
    const std::optional<QVariantMap> info = info_ ? info_() : std::nullopt;
    if (!info)
        return;
    const auto publicKey = textEntry(*info, publicKeyKey);
    if (!publicKey)
        return;
    const auto feed = textEntry(*info, feedKey);
    if (!feed)
        return;
    if (!framework_)
        return;
    std::unique_ptr<Controller> controller = framework_(*feed, *publicKey);
    if (!controller)
        return;
    // Comes before the assignment, so a directly connected slot still sees running() as false.
    emit aboutToChange();
    controller_ = std::move(controller);
}

bool Updater::running() const {
    return controller_ != nullptr;
}

bool Updater::checksAutomatically() const {
    return controller_ && controller_->checksAutomatically();
}

void Updater::setChecksAutomatically(bool on) {
    emit aboutToChange();
    if (controller_)
        controller_->setChecksAutomatically(on);
}

void Updater::checkNow() {
    if (controller_)
        controller_->checkNow();
}
