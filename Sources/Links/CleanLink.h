#pragma once

#include "Base/Regex.h"
#include "Links/CleanRules.h"

#include <QList>
#include <QString>

// The link without tracking parameters and with redirect wrappers unwrapped, by the rule list
// in use (CleanRules::current()); the link unchanged when the limit (seconds) passes first, so
// a slow rule delays a link by no more than that and never leaves it half cleaned. Never throws;
// callable from any thread.
QString cleanLink(const QString& link, double limit);

// The cleaning itself: at most five passes over the providers, each ending early at an
// unwrapped redirection. A change that is no unwrapping never moves the link to another site,
// and leaves every character the rules do not remove as written. Text that is no absolute link
// comes back unchanged.
// Throws TimeUp when the deadline passes during any search.
QString clean(const QString& link, const QList<Provider>& providers, Deadline deadline);
