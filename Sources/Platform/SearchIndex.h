#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The system's search index, which offers the program's items when the user searches. There is
// none here: the stand-in keeps what it is handed, for the self-test and the tests to read, and
// completes every request at once without an error.
namespace SearchIndex {

// One searchable item of the generic "item" content type.
struct Item {
    QString id;   // unique within the program
    QString domain;
    QString title;
    QString displayName;
    QString contentDescription;
    QStringList keywords;
    qint64 rankingHint = 0;
    std::optional<QByteArray> thumbnail;   // PNG bytes
    bool operator==(const Item&) const = default;
};

// Runs once a request is done, with the error's description when it failed; on any thread.
using Completion = std::function<void(const std::optional<QString>& error)>;

class System {
public:
    virtual ~System() = default;
    // Adds the items, replacing those with the same ids.
    virtual void index(const std::vector<Item>& items, Completion done) = 0;
    // Removes every item of the domains.
    virtual void deleteDomains(const QStringList& domains, Completion done) = 0;
};

// Keeps every request in the order it came.
class Recording : public System {
public:
    struct Request {
        std::vector<Item> indexed;   // an index request
        QStringList deleted;         // the domains of a delete request
        bool operator==(const Request&) const = default;
    };

    void index(const std::vector<Item>& items, Completion done) override;
    void deleteDomains(const QStringList& domains, Completion done) override;

    // The latest requests, oldest first (only the last few dozen are kept).
    std::vector<Request> requests() const;
    // The items all requests leave in the index, in the order they were added.
    std::vector<Item> items() const;
    void forget();

private:
    void record(Request request);

    mutable std::mutex lock_;
    std::vector<Request> requests_;
    std::vector<Item> held_;
};

// The recording stand-in unless a test replaced it.
std::shared_ptr<System> current();
// The process's own recording stand-in, whatever replaces it.
std::shared_ptr<Recording> recording();

// Replaces the index for this process; an empty pointer restores the recording one.
void setForTesting(std::shared_ptr<System> system = {});

}
