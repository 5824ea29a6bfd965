#pragma once

#include "BrowserData/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The near-tie band: a score is near the top one when it is at least (1 − tieMargin) of it, or
// less than 1 below it.
inline constexpr double tieMargin = 0.15;

// The reason an open profile gets inside a near tie.
inline const QString openNowReason = QStringLiteral("open now");

// One profile's standing for one site.
struct Candidate {
    ProfilePtr profile;
    double score = 0;
    double usage = 0;        // the profile's use of the site, before any other factor
    QString status;          // "signed in", "used", "open now", ...
    QString url;             // the address to open in this profile
    QStringList reasons;     // in the order they are shown
    bool pathLead = false;   // lifted as the clear leader of the link's path

    // This candidate raised just beyond the near-tie band of every other one, as path leader.
    Candidate lifted(const QList<Candidate>& over) const;
};

// Whether a score lies in the near-tie band of the top score.
bool isNear(double score, double top);

// The final order: by score, and inside the near tie at the top, open profiles first (a Chromium
// browser's last-used one before the others), each of them marked "open now".
QList<Candidate> breakTies(QList<Candidate> list, const OpenMap& open);
