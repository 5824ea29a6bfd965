#include "Brevanto/Launcher.h"

#include "Bridge/BrowserExtension.h"
#include "Platform/BuildInfo.h"
#include "Platform/UserHome.h"
#include "Shell/RunningCopy.h"

#include <cstdio>

namespace Launcher {

std::optional<int> handOff(const QStringList& args, const std::optional<QString>& bundleID) {
    // The program says why it cannot use such a home; nothing is made for it here.
    if (!bundleID || *bundleID != BuildInfo::bundleIdentifier || UserHome::unusable())
        return std::nullopt;
    const QStringList words = args.mid(1);
    for (const QString& word : words) {
        if (word.startsWith(u'-'))
            return std::nullopt;
    }
    // How browsers start the extension's host: the calling extension's origin, or the host
    // manifest's path (the program checks the add-on that follows).
    if (!words.isEmpty()
        && (words[0].startsWith(QStringLiteral("chrome-extension://"))
            || words[0].endsWith(u'/' + BrowserExtension::hostName + QStringLiteral(".json"))))
        return std::nullopt;
    // What is no link is the program's to refuse, before anything reaches the application.
    if (RunningCopy::notALink(words))
        return std::nullopt;
    const auto folder = RunningCopy::folder();
    // A lock taken here is let go when the program replaces this process, and the program
    // takes it again.
    if (!folder || RunningCopy::claim(*folder) != RunningCopy::Claim::running)
        return std::nullopt;
    if (RunningCopy::handOff(*folder + u'/' + RunningCopy::socketName, RunningCopy::links(words)))
        return 0;
    std::fputs(qPrintable(RunningCopy::noAnswer() + u'\n'), stderr);
    return 1;
}

}
