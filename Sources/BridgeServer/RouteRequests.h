#pragma once

#include "BrowserData/Profile.h"
#include "Store/Store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// A link followed inside a browser, turned into one verdict of the store and answered: the route
// reply says whether the link moved (and where) or stayed (and why). Browser clients may also
// hear later that the tab is to be closed after all ("close") or the link loaded again after a
// failed move ("reopen"); the Safari handler waits for one answer only and never does.
// Main thread only, unless said otherwise.
namespace RouteRequests {

// Writes one message to the client that asked; holding it holds the client. Once the client's
// connection is closed it writes nothing.
using Send = std::function<void(const QJsonObject& message)>;

// A route request of a browser client, as the socket server read it.
struct BrowserRequest {
    std::optional<QString> profileKey;           // the profile the connection's hello led to
    QString link;                                // "route", as received
    std::optional<QString> page;                 // "from"
    std::optional<qint64> container;             // Firefox's container number
    double deadline = 0;                         // seconds since 1970
    QJsonValue id;                               // echoed unchanged
    QJsonObject message;                         // the whole request
    std::optional<Store::ClickedLink> clicked;   // made of the link on its way in, off the main thread
};

// Asks the store for the verdict and answers the client; the reply goes out however late the
// verdict comes, and a push goes to the same connection whenever the verdict calls for it. A
// request whose deadline has passed already stays at once, unasked: a move would come too late.
void handleBrowser(Store& store, const BrowserRequest& request, const Send& send);

// The same for a route request of the Safari socket, once the store has an index: profile is the
// Safari profile its "safari" identifier named (null for none). The wait counts from the arrival
// (seconds since 1970).
void handleSafari(Store& store, const QJsonObject& message, const ProfilePtr& profile, const Send& send, double arrived,
                  const std::optional<Store::ClickedLink>& clicked = std::nullopt);

// Sends the route reply for a verdict, with why links are not moved at present as it stands now.
void reply(const Store& store, const Send& send, const QJsonValue& id, const Store::BrowserLinkResult& result);

// The route reply to a request of a connection that named no profile (it never said hello),
// whose verdict needs nothing of the main thread: Store::unprofiled on the published view. None
// while tests take the verdicts (setVerdictForTesting): then every request goes to them. Any
// thread.
std::optional<QJsonObject> replyWithoutProfile(const Store::Published::View& view, const QJsonValue& id);

// The time by which a move must be under way: 0.3 s before the extension stops waiting, but
// 0.1 s from now at the least. now in seconds since 1970, wait in milliseconds.
double deadline(double now, double waitMilliseconds);

// Whether the link had already loaded in the tab: unless "via" is exactly "click".
bool loaded(const QJsonObject& message);

// What the route handling asks of the store: the link and what Store::browserLink is told about it.
struct Asked : Store::BrowserClick {
    QString link;
    std::optional<Store::ClickedLink> clicked;   // made of it on its way in, when it was
};
// Tests take the question in place of the store's verdict; an empty function puts it back.
using Verdict = std::function<void(Store& store, const Asked& asked)>;
void setVerdictForTesting(Verdict verdict = {});

}
