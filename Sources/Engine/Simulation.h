#pragma once

#include "OpenerOutcome.h"
#include "Profile.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The switch that makes the whole system run against made-up browsers.
namespace Simulation {

// The simulated world's folder; set once at start-up when the switch is on, absent otherwise.
std::optional<QString> root();

// True exactly while root() is set.
bool active();

// Sets or clears the root; the start of the simulated world and tests call it.
void setRoot(std::optional<QString> folder);

// While set in the simulated world, the open profiles are computed once and then kept.
bool keepOpenProfiles();
void setKeepOpenProfiles(bool keep);

// The open map kept while keepOpenProfiles is set; a new simulated world clears it.
std::optional<OpenMap> openAtStart();
void setOpenAtStart(std::optional<OpenMap> map);

// What opening a profile reports while simulated; none means it opened.
using OpenOutcome = std::function<Opener::Outcome(const Profile&)>;
OpenOutcome openOutcome();
void setOpenOutcome(OpenOutcome hook);

// The profile identifier under which the simulated Safari's extension state is written for its
// "Family" profile.
inline constexpr const char* safariFamilyExtension = "E7A3F1D2-6B4C-4F8E-9A1B-2C3D4E5F6071";

// The world cannot be made: a list it needs could not be fetched.
class Failure : public std::exception {
public:
    explicit Failure(QString what) : what_(std::move(what)), text_(description().toUtf8()) {}
    const QString& list() const { return what_; }
    QString description() const {
        return QStringLiteral("Couldn't fetch ") + what_ + QStringLiteral("; the simulator needs the internet once a week.");
    }
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString what_;
    QByteArray text_;
};

}
