#include "Interface/Panel/FooterAge.h"

#include "Base/Numbers.h"
#include "Interface/Controls/Texts.h"

#include <QCoreApplication>

namespace Footer {

namespace {

QString counted(const char* pattern, qint64 count) {
    return Texts::fill(QCoreApplication::translate("Footer", pattern), {QString::number(count)});
}

}

QString ago(double then, double now) {
    const qint64 seconds = toInt64(now - then);
    if (seconds < 5)
        return QCoreApplication::translate("Footer", "just now");
    if (seconds <= 59)
        return counted("%1 s ago", seconds);
    if (seconds <= 3599)
        return counted("%1 min ago", seconds / 60);
    return counted("%1 h ago", seconds / 3600);
}

}
