#include "Shell/AppDelegate.h"

#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Links/BrevantoLink.h"

#include <QGuiApplication>
#include <QUrl>

namespace {

// What the timing log may say of a link: a file's name, else the host; never the link itself.
QString timingLabel(const QString& link) {
    if (link.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QString name = QUrl(link).fileName();
        return name.isEmpty() ? QStringLiteral("(a file)") : name;
    }
    return Timing::hostOnly(link);
}

}

void AppDelegate::open(const QStringList& links, std::optional<qint32> sender) {
    if (!links.isEmpty())
        linkArrived();
    const QString ownScheme = BrevantoLink::scheme.toString() + u':';
    for (const QString& link : links) {
        // The program's own links say what to do; they are no link to route, to time or to keep.
        if (link.startsWith(ownScheme, Qt::CaseInsensitive)) {
            if (const auto own = BrevantoLink::parse(link))
                store().handle(*own, Store::ByProcess{sender});
            continue;
        }
        Timing::line(QStringLiteral("link arrived: ") + timingLabel(link));
        arrived_.insert(link);
        const bool simulated = options_.simulated;
        if (!simulated)
            Crash::linkReceived(link);
        const bool asking = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        store().route({.url = link, .sender = sender, .asking = asking});
        if (simulated)
            continue;
        // Once the store has the link with an index, a crash can no longer lose it.
        if (store().index()) {
            Crash::linkHandled(link);
        } else {
            store().waiting.push_back([link](const IndexPtr&) { Crash::linkHandled(link); });
            store().refresh(0, Store::Priority::userInitiated);
        }
    }
}

bool AppDelegate::continueActivity(const QString& type, const std::optional<QString>& identifier) {
    if (type != spotlightActivity || !identifier)
        return false;
    store().openFromSpotlight(*identifier);
    return true;
}
