/*
 * Hands the start to the running application if it can, and otherwise replaces this process with
 * the program beside it.
 */
#include "Brevanto/Launcher.h"
#include "Platform/Bundle.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The bundle's executable: see Launcher.h.
int main(int argc, char** argv) {
    QStringList args;
    // The decoded copy serves only the decision; execv gets the original argv, so the program
    // receives the same bytes.
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (const auto status = Launcher::handOff(args, Bundle::mainIdentifier()))
        return *status;
    // The program lies beside the file actually running, whatever argv[0] says.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QByteArray program =
        QFile::encodeName(QFileInfo(self).path() + u'/' + QString::fromLatin1(Launcher::programName));
    ::execv(program.constData(), argv);
    // execv returns only on failure, with the reason in errno.
    std::fprintf(stderr, "Brevanto can't start %s: %s\n", program.constData(), std::strerror(errno));
    return 1;
}
