#include "Entry.h"

#include "Simulation.h"
#include "SimulationStart.h"
#include "SimulationWriter.h"

#include <cstdio>

namespace Entry {
namespace {

void printLine(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}

int run(const QStringList& arguments, const std::optional<QString>& bundleID) {
    QStringList args = arguments;
    Q_UNUSED(bundleID);

    // The simulated world comes first, so that every mode can run against it.
    if (const qsizetype at = args.indexOf(QStringLiteral("--simulate")); at >= 0) {
        args.removeAt(at);
        try {
            const QString root = Simulation::start();
            printLine(stderr, QStringLiteral("Simulated browser data in ") + root);
        } catch (const Simulation::Failure& failure) {
            printLine(stderr, failure.description());
            return 1;
        } catch (const Simulation::WriteError& error) {
            printLine(stderr, error.description());
            return 1;
        }
    }

    // No mode and no application is in this build yet: with or without a bundle the process
    // shows what it can be asked for.
    printLine(stdout, QString::fromLatin1(usageLine));
    return 2;
}

}
