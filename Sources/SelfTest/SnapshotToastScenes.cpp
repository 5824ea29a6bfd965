#include "Interface/Controls/ProfileValue.h"
#include "Interface/QmlModule.h"
#include "SelfTest/SnapshotPanelViews.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

namespace Snapshot {

namespace {

// One of the module's toast cards with its inputs; the caller owns it. Nothing when it does not
// load, and then the shot writes nothing.
QQuickItem* card(QQmlEngine& engine, const QString& file, const QVariantMap& properties) {
    return QmlModule::create(engine, QString(QStringLiteral("Toast/") + file), properties);
}

// The picture an app without an icon of its own gets: one of ours, drawn as the system's
// generic application icon would be.
const QUrl genericAppIcon(QStringLiteral("qrc:/snapshot/GenericApp.svg"));

// The site the kept notice is about, and the one its reason names.
const QString keptSite = QStringLiteral("github.com");

}

View toastView(const Choice& choice, const QString& why, const std::optional<ToastSource>& source) {
    return [choice, why, source](QQmlEngine& engine) {
        QString kind;
        if (source)
            kind = source->kind == ToastSource::Kind::copied ? QStringLiteral("copied") : QStringLiteral("app");
        return card(engine, QStringLiteral("ToastView.qml"),
                    {{QStringLiteral("profile"), QVariant::fromValue(ProfileValue(choice.profile))},
                     {QStringLiteral("why"), why},
                     {QStringLiteral("source"), kind},
                     {QStringLiteral("sourceName"), source ? source->name : QString()},
                     {QStringLiteral("sourceIcon"), source ? source->icon : QUrl()},
                     {QStringLiteral("hasLink"), choice.url.has_value()}});
    };
}

View keptToastView(const Store::KeptNotice& notice) {
    return [notice](QQmlEngine& engine) {
        return card(engine, QStringLiteral("KeptToastView.qml"),
                    {{QStringLiteral("here"), QVariant::fromValue(ProfileValue(notice.here))},
                     {QStringLiteral("why"), notice.why},
                     {QStringLiteral("instead"), QVariant::fromValue(ProfileValue(notice.instead))}});
    };
}

void toastScenes(Shots& shots) {
    const Store& store = shots.store();
    const Store::Profiles& profiles = store.profiles();
    if (profiles.empty())
        return;

    const Choice opened = Choice::of(profiles.front(), QStringLiteral("https://github.com/"),
                                     QStringLiteral("signed in"), {QStringLiteral("66 recent visits")});
    const QString why = store.why(opened);
    const QString slack = QStringLiteral("Slack");
    shots.shot(QStringLiteral("toast"), toastView(opened, why, ToastSource{ToastSource::Kind::app, slack, {}}));
    shots.shot(QStringLiteral("toast-from-app"),
               toastView(opened, why, ToastSource{ToastSource::Kind::app, slack, genericAppIcon}));
    shots.shot(QStringLiteral("toast-copied"), toastView(opened, why, ToastSource{ToastSource::Kind::copied, {}, {}}));

    if (profiles.size() < 2)
        return;
    Store::KeptNotice kept;
    kept.site = keptSite;
    kept.here = profiles.front();
    kept.why = profiles.front()->name() + QStringLiteral(" is signed in to ") + keptSite + QStringLiteral(" too");
    kept.instead = profiles.at(1);
    kept.move = [] {};
    shots.shot(QStringLiteral("toast-kept"), keptToastView(kept));
}

}
