#include "Interface/Settings/LearnedList.h"

#include "Base/Numbers.h"
#include "Interface/Controls/Texts.h"

#include <QCoreApplication>

#include <cmath>

namespace LearnedList {

namespace {

QString counted(const char* pattern, qint64 count) {
    return Texts::fill(QCoreApplication::translate("LearnedList", pattern), {QString::number(count)});
}

}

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
        return counted("%1 days ago", whole);
    if (whole < 60)
        return counted("%1 weeks ago", whole / 7);
    return counted("%1 months ago", whole / 30);
}

}
