#include "Interface/Settings/LearnedList.h"

#include "Base/Numbers.h"
#include "Interface/Controls/Texts.h"

#include <QCoreApplication>

#include <cmath>

namespace LearnedList {

QString ago(double then, double now) {
    const double days = (now - then) / 86400;
    // 2^63: a count at or beyond it would only clamp, so it reads as the malformed time it is.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(days) || days >= limit || days <= -limit)
        return QCoreApplication::translate("LearnedList", "long ago");
    const qint64 whole = toInt64(days);
    if (whole < 1)
        return QCoreApplication::translate("LearnedList", "today");
    if (whole == 1)
        return QCoreApplication::translate("LearnedList", "yesterday");
    if (whole < 14)
        return QCoreApplication::translate("LearnedList", "%n days ago", nullptr, int(whole));
    if (whole < 60) {
        const int weeks = int(whole / 7);
        return QCoreApplication::translate("LearnedList", "%n weeks ago", nullptr, weeks);
    }
    // Months have no bound (a time from a damaged file), and %n takes only an int: the count is
    // filled in whole, and n only picks the plural form.
    const qint64 months = whole / 30;
    const int form = Texts::numerus(months);
    return Texts::fill(QCoreApplication::translate("LearnedList", "%1 months ago", nullptr, form),
                       {QString::number(months)});
}

}
