#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Which application is in front, and the notice that another one became active. Nothing on this
// platform says which application has the keyboard (the window system keeps that to itself), so
// there is no front application and no notice comes; tests put one in front and announce it.
namespace Activation {

// A running application as the activation notice names it.
struct App {
    std::optional<QString> bundleID;   // none for a program outside a bundle
    QString name;
    std::optional<QString> location;   // its bundle folder or desktop entry file
    qint64 pid = 0;
    bool operator==(const App&) const = default;
};

// The application in front; none when it cannot be told.
std::optional<App> frontmost();

// Announces each application that became active, on the thread that learned of it.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void activated(const std::optional<Activation::App>& app);
};

// The process's one notifier.
Notifier& notifier();

// Puts the application in front (nothing: none again), and, when announce is set, announces it.
void setFrontmostForTesting(std::optional<App> app = std::nullopt, bool announce = false);

}
