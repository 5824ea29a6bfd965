#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Simulation {

// The world cannot be made: a list it needs could not be fetched.
class Failure : public std::exception {
public:
    explicit Failure(QString what) : what_(std::move(what)), text_(description().toUtf8()) {}
    const QString& list() const { return what_; }
    QString description() const {
        return QStringLiteral("Couldn't fetch ") + what_
            + QStringLiteral("; the simulator needs the internet once a week.");
    }
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString what_;
    QByteArray text_;
};

}
