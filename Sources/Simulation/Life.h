#pragma once

#include "Simulation/Rng.h"
#include "Simulation/World.h"

#include <QString>

#include <map>
#include <vector>

namespace Simulation {

// One step of a page load.
struct Hop {
    enum class Kind { typed, link, form };

    double time = 0;   // seconds since 1970
    QString url;
    QString title;   // empty for steps that show no page
    Kind kind = Kind::link;
    bool redirect = false;   // reached by a redirect from the previous hop
};

// A cookie to be written; the writer draws a value of the given length.
struct Baked {
    QString host;   // a leading dot for a cookie of the whole site
    QString name;
    double created = 0;
    double days = 0;   // 0: lasts for the browsing session
    bool httpOnly = false;
    qint64 length = 0;
};

// The evidence a few months of one persona's browsing leave in a profile.
struct Life {
    struct Engagement {
        QString origin;
        double score = 0;
        double last = 0;
    };
    struct Media {
        QString origin;
        qint64 plays = 0;
        double last = 0;
    };
    struct TypedEntry {
        QString text;
        QString url;
        QString title;
        qint64 hits = 0;
        double last = 0;
    };
    struct Password {
        QString host;
        double created = 0;
        double used = 0;
    };

    Persona persona;
    std::vector<std::vector<Hop>> loads;   // by the time of each load's first hop
    std::map<QString, Baked> cookies;      // host + "|" + name
    std::vector<Engagement> engagement;
    std::vector<Media> media;
    std::vector<TypedEntry> typed;
    std::vector<QString> oauthOrigins;   // signed in to with a Google account
    std::vector<Password> passwords;
    double last = 0;   // the latest visit over all uses

    // The life of a persona up to now, drawn from the world's generator. Days and weekends are
    // those of the clock's zone (Clock::zoneOffset).
    Life(const Persona& persona, Rng& rng, double now);

    // The loads of one sign-in to service at the moment at; a Google sign-in also records the
    // service's origin.
    void signIn(const SimService& service, double at, Rng& rng);
};

}
