#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Runs a helper program to its end, without a shell, and gives its exit status; nothing when it
// could not be started or did not exit normally. Tests record what would run instead.
namespace ProcessRunner {

std::optional<int> run(const QString& program, const QStringList& arguments);

// Replaces the runner for this process; an empty function restores the real one.
void setForTesting(std::function<std::optional<int>(const QString& program, const QStringList& arguments)> runner = {});

}
