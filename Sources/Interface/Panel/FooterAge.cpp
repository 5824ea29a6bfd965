#include "Interface/Panel/FooterAge.h"

#include "Base/Numbers.h"
#include "Interface/Controls/Texts.h"

#include <QCoreApplication>

namespace FooterAge {

QString ago(double then, double now) {
    const qint64 seconds = toInt64(now - then);
    if (seconds < 5)
        return QCoreApplication::translate("FooterAge", "just now");
    if (seconds <= 59)
        return QCoreApplication::translate("FooterAge", "%n s ago", nullptr, int(seconds));
    if (seconds <= 3599) {
        const int minutes = int(seconds / 60);
        return QCoreApplication::translate("FooterAge", "%n min ago", nullptr, minutes);
    }
    // Hours have no bound (a time from a damaged file), and %n takes only an int: the count is
    // filled in whole, and n only picks the plural form.
    const qint64 hours = seconds / 3600;
    const int form = Texts::numerus(hours);
    return Texts::fill(QCoreApplication::translate("FooterAge", "%1 h ago", nullptr, form), {QString::number(hours)});
}

}
