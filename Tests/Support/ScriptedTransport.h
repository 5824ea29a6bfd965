/*
 * Stands in for the network: answer() fills a table keyed by method and address, and send() looks
 * each request up there after recording it. One mutex guards the table and both records, so
 * requests may come from other threads while a test reads. The readers return copies taken under
 * that lock.
 */
#pragma once

#include "Base/Http.h"

#include <QHash>
#include <QList>

#include <mutex>

// Answers each address with the response scripted for it (a failure for any other) and records
// every request, so that a test sees what would have gone out.
class ScriptedTransport final : public Http::Transport {
public:
    // A second answer for the same address and method replaces the first.
    void answer(const QString& url, Http::Method method, Http::Response response) {
        std::lock_guard guard(lock_);
        script_.insert(key(url, method), std::move(response));
    }
    void answer(const QString& url, Http::Response response) {
        answer(url, Http::Method::head, response);
        answer(url, Http::Method::get, std::move(response));
    }
    static Http::Response redirect(const QString& to, int status = 301) {
        Http::Response response;
        response.status = status;
        response.location = to;
        return response;
    }
    static Http::Response page(int status, const QString& type = {}, const QByteArray& body = {}) {
        Http::Response response;
        response.status = status;
        response.contentType = type;
        response.body = body;
        return response;
    }

    QList<Http::Request> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }
    QList<qint64> byteLimits() const {
        std::lock_guard guard(lock_);
        return limits_;
    }

    Http::Response send(const Http::Request& request, double, qint64 maxBytes) override {
        std::lock_guard guard(lock_);
        requests_.append(request);
        // Appended under the same lock as the request, so entry i here is the limit that
        // requests()[i] was sent with.
        limits_.append(maxBytes);
        Http::Response response = script_.value(key(request.url, request.method), Http::Response::failure());
        // A body of 10 bytes with a limit of 4 comes back as its first 4, its status unchanged.
        if (response.body.size() > maxBytes)
            response.body.truncate(maxBytes);
        return response;
    }

private:
    static QString key(const QString& url, Http::Method method) {
        return (method == Http::Method::head ? QStringLiteral("HEAD ") : QStringLiteral("GET ")) + url;
    }

    mutable std::mutex lock_;
    QHash<QString, Http::Response> script_;
    QList<Http::Request> requests_;
    QList<qint64> limits_;
};
