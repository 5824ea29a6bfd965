#pragma once

#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// Work done on a few threads of its own whose results are handed on in the order the work was
// given: the socket server prepares what it read here, on more than one processor, and the main
// thread still sees every message in the order it was read.
class InOrder {
public:
    // Does the work and returns what hands its result on (empty: nothing to hand on).
    using Work = std::function<std::function<void()>()>;

    // Up to threads pieces of work at once.
    explicit InOrder(int threads);
    // Waits for the work given so far, each result handed on.
    ~InOrder();
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;

    // Starts the work; its result is handed on, on the thread that finished it, once every result
    // of work given before it was. Any thread.
    void run(Work work);

private:
    void finished(std::uint64_t number, std::function<void()> handOn);

    std::mutex lock_;   // guards given_, handedOn_ and done_; held while results are handed on
    std::uint64_t given_ = 0;
    std::uint64_t handedOn_ = 0;
    std::map<std::uint64_t, std::function<void()>> done_;   // finished early, waiting their turn
    QThreadPool pool_;                                      // last: it waits for its work first
};
