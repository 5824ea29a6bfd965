#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

// The main queue: work posted from any thread runs on the main thread's event loop, in the order
// posted, or once a delay has passed. Tests put a manual queue in its place, with a virtual clock,
// so that timed steps run when the test says and no test sleeps.
namespace MainQueue {

using Work = std::function<void()>;

// Runs work on the main thread after the work posted before it, unless its context (an object of
// the main thread) has been destroyed by then: the work belongs to that object, as a slot does.
// A null context runs nothing. Without a running application there is no main loop and the work
// is dropped.
void post(QObject* context, Work work);

// Runs work on the main thread once seconds have passed (a value that is not finite and
// positive runs it as soon as the loop comes round), unless its context has gone by then.
void after(QObject* context, double seconds, Work work);

// For work that no object of the main thread owns: a job of its own, or one that holds what it
// needs (a weak pointer it locks, shared state) because it is posted from a worker thread.
void post(Work work);
void after(double seconds, Work work);

// While one exists, post and after only queue their work here, and the test runs it. One at a
// time; destroying it puts the real main queue back and drops what is left.
class ManualQueue {
public:
    ManualQueue();
    ~ManualQueue();
    ManualQueue(const ManualQueue&) = delete;
    ManualQueue& operator=(const ManualQueue&) = delete;

    // Runs everything that is due, including what that work posts, until nothing due is left.
    void drain();
    // Moves the virtual clock forward, running each piece of work at its own time, in time order
    // (in the order posted among equal times); then drains.
    void advance(double seconds);
    double now() const;
    qsizetype pending() const;   // work queued, due or not

    struct State;

private:
    std::shared_ptr<State> state_;
};

}
