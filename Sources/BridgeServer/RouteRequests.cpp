#include "BridgeServer/RouteRequests.h"

#include "Bridge/Protocol.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <algorithm>
#include <atomic>
#include <variant>

namespace RouteRequests {
namespace {

Verdict& verdictForTesting() {
    static Verdict verdict;   // main thread only
    return verdict;
}
// Whether a verdict is set, for the other threads.
std::atomic<bool> verdictReplaced = false;

void ask(Store& store, const Asked& asked) {
    // The extension stops listening soon after the deadline: only a stay can still be of use.
    if (!(Clock::now() < asked.deadline)) {
        asked.done(Store::BrowserLinkResult::stayed(Store::tookTooLong()));
        return;
    }
    if (const Verdict& verdict = verdictForTesting()) {
        verdict(store, asked);
        return;
    }
    store.browserLink(asked.link, asked.page, asked.inProfile, asked.container, asked.loaded, asked.deadline,
                      asked.close, asked.reopen, asked.done, asked.clicked);
}

// The reply is made when the verdict comes, so that it says why links are not moved as it
// stands then, and only while the store still lives.
std::function<void(const Store::BrowserLinkResult&)> replying(Store& store, const Send& send, const QJsonValue& id) {
    return [store = store.weak_from_this(), send, id](const Store::BrowserLinkResult& result) {
        if (const auto alive = store.lock())
            reply(*alive, send, id, result);
    };
}

}

void handleBrowser(Store& store, const BrowserRequest& request, const Send& send) {
    Asked asked;
    asked.link = request.link;
    asked.page = request.page;
    asked.inProfile = request.profileKey;
    asked.container = request.container;
    asked.loaded = loaded(request.message);
    asked.deadline = request.deadline;
    asked.close = [send, id = request.id] { send(Protocol::closeMessage(id)); };
    // The link as the extension sent it, not as cleaned or redirected: the tab loads what it had.
    asked.reopen = [send, route = request.link] { send(Protocol::reopenMessage(route)); };
    asked.done = replying(store, send, request.id);
    asked.clicked = request.clicked;
    ask(store, asked);
}

void handleSafari(Store& store, const QJsonObject& message, const ProfilePtr& profile, const Send& send, double arrived,
                  const std::optional<Store::ClickedLink>& clicked) {
    const Protocol::Request parsed = Protocol::request(message, Protocol::Socket::safari);
    const auto* request = std::get_if<Protocol::RouteRequest>(&parsed);
    if (!request)
        return;
    const QJsonValue via = message.value(QLatin1String("via"));
    Log::info(QStringLiteral("extension"),
              QStringLiteral("Safari link in %1 via %2")
                  .arg(profile ? profile->label() : QStringLiteral("an unknown profile"),
                       via.isString() ? via.toString() : QStringLiteral("tab")));
    Asked asked;
    asked.link = request->route;
    asked.page = request->from;
    if (profile)
        asked.inProfile = profile->key();
    asked.loaded = loaded(message);
    asked.deadline = deadline(arrived, request->wait);
    // The handler opens one connection per message and hears one answer only.
    asked.close = [] {};
    asked.reopen = [] {};
    asked.done = replying(store, send, request->id);
    asked.clicked = clicked;
    ask(store, asked);
}

void reply(const Store& store, const Send& send, const QJsonValue& id, const Store::BrowserLinkResult& result) {
    const std::optional<QString> off = store.browserLinksOff();
    send(result.isMoved() ? Protocol::movedReply(id, result.movedTo->name(), result.url, off)
                          : Protocol::stayedReply(id, result.why, off));
}

std::optional<QJsonObject> replyWithoutProfile(const Store::Published::View& view, const QJsonValue& id) {
    if (verdictReplaced.load())
        return std::nullopt;
    const Store::Unprofiled verdict = Store::unprofiled(view);
    return Protocol::stayedReply(id, verdict.result.why, verdict.off);
}

double deadline(double now, double waitMilliseconds) {
    return now + std::max(0.1, waitMilliseconds / 1000 - 0.3);
}

bool loaded(const QJsonObject& message) {
    const QJsonValue via = message.value(QLatin1String("via"));
    return !(via.isString() && via.toString() == QLatin1String("click"));
}

void setVerdictForTesting(Verdict verdict) {
    verdictReplaced = bool(verdict);
    verdictForTesting() = std::move(verdict);
}

}
