/*
 * Builds one persona's browsing traces from a single random stream. For each use, the constructor
 * first draws and sorts the visit times, then derives page loads, cookies, passwords, engagement
 * and the other records from them, with the first and last visit as anchor dates. Calendar bends
 * the drawn dates to the persona's hours and weekdays, and signIn adds the loads of a login. The
 * draws share one generator, so adding, dropping or reordering one changes what follows it. Loads
 * are put in time order once, at the end of the constructor.
 */
#include "Simulation/Life.h"

#include "Base/Numbers.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace Simulation {
namespace {

constexpr double day = 86400;
const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QString lowerLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");

// Local midnight of the day holding at, in the clock's zone; the offset is asked again at
// midnight because a zone change may fall between midnight and at.
double startOfDay(double at) {
    // Offsets are seconds added to UTC to get local time. With an offset of 7200, at = 80000 is
    // 87200 locally, its day begins at 86400, and the result is 79200.
    const double offset = Clock::zoneOffset(at);
    const double localMidnight = std::floor((at + offset) / day) * day;
    const double start = localMidnight - offset;
    const double offsetThen = Clock::zoneOffset(start);
    return offsetThen == offset ? start : localMidnight - offsetThen;
}

bool isWeekend(double at) {
    // Rounding down, not towards zero, keeps moments before 1970 in the right day.
    const qint64 days = toInt64(std::floor((at + Clock::zoneOffset(at)) / day));
    // The remainder of a negative number is negative in C++, hence the second step: day -5 gives
    // -1, then 6, a Saturday.
    const qint64 weekday = ((days + 4) % 7 + 7) % 7;   // 1970-01-01 was a Thursday; 0 is Sunday
    return weekday == 0 || weekday == 6;
}

// Letters and digits stay; every other UTF-8 byte becomes an escape.
QString escapedAllButAlphanumerics(const QString& text) {
    QString out;
    for (const char byte : text.toUtf8()) {
        // A plain char may be signed, so bytes from 0x80 up would turn negative and be formatted
        // wrongly. A slash is 0x2F and comes out as %2F.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QChar('0')).toUpper();
    }
    return out;
}

// A cookie with the __Host- prefix is bound to one exact host, so it gets no leading dot; the
// others cover the whole site.
QString cookieHost(const SimService& service, const QString& name) {
    return name.startsWith(QStringLiteral("__Host-")) ? service.host : "." + service.site;
}

QString originOf(const SimService& service) {
    return "https://" + service.host;
}

// Draws the times of one persona: days, hours and weekends as the persona lives them.
class Calendar {
public:
    Calendar(const Persona& persona, Rng& rng, double now) : persona_(persona), rng_(rng), now_(now) {}

    // Steps back in whole days, so a Sunday ends on the Friday before and the time of day stays.
    // The date never moves forward.
    double backedOffWeekend(double date) const {
        while (persona_.weekdaysOnly && isWeekend(date))
            date -= day;
        return date;
    }

    // Three outputs: the hour range, the hour, the second within the hour.
    double momentOn(double date) {
        const double start = startOfDay(date);
        const HourRange range = rng_.pick(persona_.hours);
        // Both ends of the range can be drawn, so an upper hour of 22 allows visits up to
        // 22:59:59.
        const qint64 hour = rng_.intIn(range.lower, range.upper);
        const double seconds = double(rng_.next() % 3600);
        double moment = start + double(hour) * 3600 + seconds;
        // No visit is less than a minute old; stepping back a day must not land a weekday-only
        // persona on a Sunday either.
        while (moment > now_ - 60 || (persona_.weekdaysOnly && isWeekend(moment)))
            moment -= day;
        return moment;
    }

private:
    const Persona& persona_;
    Rng& rng_;
    double now_;
};

}

Life::Life(const Persona& persona_, Rng& rng, double now) : persona(persona_) {
    // The calendar keeps references, here to the member copy of the persona and to the caller's
    // generator; both outlive it.
    Calendar calendar(persona, rng, now);

    for (const Use& use : persona.uses) {
        const SimService& service = use.service;
        const QString origin = originOf(service);
        std::vector<double> times;

        // The loop below runs at least once, so a use without recent visits has to be kept out
        // here.
        if (use.recent > 0) {
            // Ages drawn from an exponential with a mean of 10 days until their weights, halving
            // every 14 days, add up to how much the service is used now.
            double weight = 0;
            do {
                const double x = rng.fraction();
                // fraction() can return 0, whose logarithm is infinite; the floor of 1e-9 limits
                // the age to about 207 days and the cap then to 89. A draw of 0.5 gives about 6.9
                // days.
                const double days = std::min(89.0, -10 * std::log(std::max(x, 1e-9)));
                const double time = calendar.momentOn(calendar.backedOffWeekend(now - days * day));
                times.push_back(time);
                // 1209600 seconds are 14 days. Visits aged 0, 14 and 14 days weigh 1 + 0.5 + 0.5,
                // which is enough for a recent value of 2.
                weight += std::pow(2.0, -(now - time) / 1209600);
            } while (weight < use.recent);
        }

        const qint64 older = toInt64(use.recent * 1.3) + qint64(rng.next() % 5);
        for (qint64 i = 0; i < older; ++i) {
            const std::uint64_t k = rng.next();
            // 7776000 seconds are 90 days, so these dates lie 90 to 240 days back before the
            // calendar adjusts them, beyond the 89 days of the recent ones.
            const double date = now - (double(k % 151) * day + 7776000);
            times.push_back(calendar.momentOn(calendar.backedOffWeekend(date)));
        }
        // The visits were drawn in no order, and front and back are read below as first and last
        // visit.
        std::sort(times.begin(), times.end());

        for (const double time : times) {
            // The first page gets 45 percent outright plus its even share of the rest: with four
            // pages about 59 percent. A use needs at least one page, or front() and the remainder
            // are undefined.
            const SimPage& page =
                rng.fraction() < 0.45 ? use.pages.front() : use.pages[std::size_t(rng.next() % use.pages.size())];
            Hop::Kind kind = Hop::Kind::link;
            // The second draw happens only for uses with typed text, so that setting also shifts
            // the random stream.
            if (use.typed && rng.fraction() < 0.35)
                kind = Hop::Kind::typed;
            loads.push_back({{time, origin + page.path, page.title, kind, false}});
        }

        // A use can end up without visits; now then stands for both its first and its last one.
        const double first = times.empty() ? now : times.front();
        const double lastVisit = times.empty() ? now : times.back();
        last = std::max(last, lastVisit);

        std::vector<SimCookie> everyCookie = service.cookies;
        everyCookie.push_back({"_ga", false, 400});
        everyCookie.push_back({"_gid", false, 1});
        everyCookie.push_back({"OptanonConsent", false, 365});
        for (const SimCookie& cookie : everyCookie) {
            const std::uint64_t z = rng.next();
            // HttpOnly cookies get 32 to 180 characters, the others 8 to 40.
            const qint64 length = cookie.httpOnly ? qint64(z % 149 + 32) : qint64(z % 33 + 8);
            const QString host = cookieHost(service, cookie.name);
            // Uses on the same site share keys such as the one for _ga, and the later use replaces
            // the earlier entry. One-day cookies date from the last visit, the others from the
            // first.
            cookies.insert_or_assign(
                host + "|" + cookie.name,
                Baked{host, cookie.name, cookie.days == 1 ? lastVisit : first, cookie.days, cookie.httpOnly, length});
        }

        const QString passwordHost = service.passwordHost.value_or(service.host);
        if (const auto* signedIn = std::get_if<AccountSignedIn>(&use.account)) {
            const double at = calendar.momentOn(calendar.backedOffWeekend(now - signedIn->daysAgo * day));
            signIn(service, at, rng);
            const QString host = cookieHost(service, service.session);
            const qint64 length = qint64(rng.next() % 149 + 32);
            // Runs after the loop above, so it replaces a listed cookie of the same host and name.
            // The 1.2 seconds put its creation after the last hop of the sign-in.
            cookies.insert_or_assign(host + "|" + service.session,
                                     Baked{host, service.session, at + 1.2, service.sessionDays, true, length});
            if (use.password)
                passwords.push_back({passwordHost, at - 17280000, at});
        } else if (use.password) {
            passwords.push_back({passwordHost, first, lastVisit});
        }

        // Only origins visited within the last 90 days get a score.
        if (std::any_of(times.begin(), times.end(), [&](double t) { return t > now - 7776000; })) {
            // The base is the score wanted now. Dividing by 0.984 for every two hours since the
            // last visit undoes the decay up to today: a base of 6 with a visit 24 hours ago is
            // stored as about 7.3, never above 100.
            const double base = use.engagement.value_or(use.recent * 0.6);
            engagement.push_back(
                {origin, std::min(100.0, base / std::pow(0.984, (now - lastVisit) / 7200)), lastVisit});
        }

        // Counted straight back from now, without the calendar, so the request keeps its exact age
        // in minutes.
        if (use.askedForLinkMinutesAgo)
            loads.push_back({{now - *use.askedForLinkMinutesAgo * 60, origin + "/login", "Log in – " + service.name,
                              Hop::Kind::link, false}});
        if (use.media)
            media.push_back({origin, *use.media, lastVisit});
        if (use.typed)
            typed.push_back({use.typed->text, origin + use.pages.front().path, use.pages.front().title, use.typed->hits,
                             lastVisit});
    }

    // Sign-ins and link requests were appended out of order. Each load has at least one hop, so
    // front() is valid, and loads of equal time keep their order.
    std::stable_sort(loads.begin(), loads.end(),
                     [](const auto& a, const auto& b) { return a.front().time < b.front().time; });
}

// Appends to loads without sorting, so a call after construction leaves the new loads at the end.
// The moment at is when the login completes; earlier pages are dated back from it.
void Life::signIn(const SimService& service, double at, Rng& rng) {
    const QString origin = originOf(service);
    if (const auto* form = std::get_if<LoginForm>(&service.login)) {
        const QString formOrigin = "https://" + form->host;
        loads.push_back({{at - 35, formOrigin + "/login", "Sign in to " + service.name, Hop::Kind::link, false}});
        loads.push_back({{at, formOrigin + form->path, QString(), Hop::Kind::form, false},
                         {at + 0.6, origin + "/", service.name, Hop::Kind::form, true}});
        return;
    }
    const auto& google = std::get<LoginGoogle>(service.login);
    const QString state = rng.token(24, letters);
    const QString returnAddress = escapedAllButAlphanumerics(origin + google.callback);
    loads.push_back({{at - 40, origin + "/login", "Log in – " + service.name, Hop::Kind::link, false}});
    // Drawn one after the other: the operands of one expression may be evaluated in any order.
    const std::uint64_t clientNumber = rng.next() % 900000000000ull + 100000000000ull;
    const QString clientToken = rng.token(32, lowerLetters);
    const QString client = QString::number(clientNumber) + "-" + clientToken;
    loads.push_back({{at - 25,
                      "https://accounts.google.com/o/oauth2/v2/auth?client_id=" + client
                          + ".apps.googleusercontent.com&redirect_uri=" + returnAddress
                          + "&response_type=code&scope=openid%20email%20profile&state=" + state,
                      "Sign in - Google Accounts", Hop::Kind::link, false}});
    const QString code = rng.token(60, letters);
    loads.push_back(
        {{at, origin + google.callback + "?code=4%2F0A" + code + "&state=" + state, QString(), Hop::Kind::link, false},
         {at + 0.5, origin + "/", service.name, Hop::Kind::link, true}});
    oauthOrigins.push_back(origin);
}

}
