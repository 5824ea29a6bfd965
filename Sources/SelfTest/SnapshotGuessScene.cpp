#include "BrowserData/Discovery.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Files.h"
#include "Ranking/Index.h"
#include "SelfTest/SnapshotPanelViews.h"

#include <QFileInfo>
#include <QList>

#include <cstdio>

namespace Snapshot {

namespace {

const QString weatherLink = QStringLiteral("https://weather.com/weather/today");
const QString weatherSite = QStringLiteral("weather.com");
const QString mail = QStringLiteral("Mail");

IndexPtr built() {
    return std::make_shared<const Index>(discoverBrowsers(), false, QList<TakenBack>());
}

// An index built while the private-copy reader refuses the one file; it is allowed again before
// this returns. The file itself is left as it is: a change of its mode would follow a link, and
// root reads it whatever its mode.
IndexPtr builtWithout(const QString& file) {
    const QString refused = QFileInfo(file).canonicalFilePath();
    Files::setCopyRefusalForTesting([refused](const QString& source) {
        return !refused.isEmpty() && QFileInfo(source).canonicalFilePath() == refused;
    });
    IndexPtr index = built();
    Files::setCopyRefusalForTesting({});
    return index;
}

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}

void guessScene(Shots& shots) {
    const std::optional<QString> root = Simulation::root();
    if (!root)
        return;
    Store& store = shots.store();
    Prefs& prefs = shots.prefs();

    // The simulated client profile's history cannot be read for one build, so its ranking is a guess.
    store.load(builtWithout(*root + QStringLiteral("/Google/Chrome/Profile 3/History")));
    store.pick(weatherLink, nullptr, mail);
    shots.shot(QStringLiteral("picker-guess"), panelView(shots, shots.sharedStore()));
    if (!store.choices().isEmpty()) {
        const Choice first = store.choices().first();
        shots.shot(QStringLiteral("toast-guess"), toastView(first, store.why(first), std::nullopt));
    }

    store.showHome();
    store.load(built());
    store.pick(weatherLink, nullptr, mail);
    if (store.choices().size() >= 2 && store.choices().at(1).profile) {
        const ProfilePtr picked = store.choices().at(1).profile;
        prefs.learn(weatherSite, mail, *picked, 1, std::nullopt);
        store.pick(weatherLink, nullptr, mail);
        const QList<Choice>& now = store.choices();
        const QString first = !now.isEmpty() && now.first().profile ? now.first().profile->name() : QStringLiteral("-");
        const QString reasons = !now.isEmpty() ? now.first().reasons.join(QStringLiteral(", ")) : QString();
        say(QStringLiteral("learned: picked ") + picked->name() + QStringLiteral("; now first: ") + first
            + QStringLiteral(" (") + reasons + QStringLiteral(")"));
        prefs.setLearned({});
    }
    store.showHome();
}

}
