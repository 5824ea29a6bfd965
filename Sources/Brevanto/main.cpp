/*
 * Decodes the arguments from the local encoding and exits with Entry::run's status.
 */
#include "Brevanto/Entry.h"
#include "Platform/Bundle.h"

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return Entry::run(args, Bundle::mainIdentifier());
}
