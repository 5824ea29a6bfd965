/*
 * Checks the queue that carries work to the main thread, at once or after a delay. The first three
 * tests create a ManualQueue, which holds the posted work until drain or advance runs it on a
 * virtual clock. The last two run a real Qt event loop instead. Either the queue or the
 * application has to exist before anything is posted. Work posted with a context object is dropped
 * if that object is gone when its turn comes.
 */
#include "Platform/MainQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

TEST(ManualQueue, RunsWorkInTimeOrderOnTheVirtualClock) {
    MainQueue::ManualQueue queue;
    QStringList ran;
    MainQueue::after(1.0, [&] { ran << "b@1"; });
    // While this runs the clock must stand at 0.4, not at the 0.5 being advanced to: the inner
    // work is then due at 0.4 + 0.4 = 0.8, before b at 1.0.
    MainQueue::after(0.4, [&] {
        ran << "a@0.4";
        MainQueue::after(0.4, [&] { ran << "c@0.8"; });   // counted from when it was posted
    });
    MainQueue::post([&] {
        ran << "now";
        MainQueue::post([&] { ran << "posted while draining"; });
    });
    MainQueue::after(1.0, [&] { ran << "b2@1"; });
    // Three timed pieces and one posted; the nested ones do not exist yet.
    EXPECT_EQ(queue.pending(), 4);

    queue.drain();
    EXPECT_EQ(ran, QStringList({"now", "posted while draining"}));
    queue.advance(0.5);
    EXPECT_EQ(ran.last(), "a@0.4");
    EXPECT_DOUBLE_EQ(queue.now(), 0.5);
    // The clock reaches 1.0 exactly, and work due at that moment still runs. b and b2 are due
    // together and keep the order they were posted in.
    queue.advance(0.5);
    EXPECT_EQ(ran, QStringList({"now", "posted while draining", "a@0.4", "c@0.8", "b@1", "b2@1"}));
    EXPECT_EQ(queue.pending(), 0);
}

TEST(ManualQueue, DelaysThatAreNoTimeRunAtOnceAndOtherThreadsQueueToo) {
    MainQueue::ManualQueue queue;
    int ran = 0;
    for (double delay : {0.0, -1.0, double(std::nan("")), -double(INFINITY), double(INFINITY)})
        MainQueue::after(delay, [&] { ++ran; });
    // The join makes sure the work is queued before drain. It runs in drain, so ran is touched by
    // this thread alone.
    std::thread([&] { MainQueue::post([&] { ran += 10; }); }).join();
    EXPECT_EQ(ran, 0);   // nothing runs until the test says so
    queue.drain();
    // Five delays add 1 each and the other thread's work adds 10.
    EXPECT_EQ(ran, 15);
    EXPECT_EQ(queue.pending(), 0);
}

TEST(ManualQueue, DropsWorkWhoseContextWentBeforeItRan) {
    MainQueue::ManualQueue queue;
    QStringList ran;
    auto kept = std::make_unique<QObject>();
    auto goneBefore = std::make_unique<QObject>();
    auto goneByEarlierWork = std::make_unique<QObject>();
    auto goneMeanwhile = std::make_unique<QObject>();
    MainQueue::post(kept.get(), [&] {
        ran << "kept";
        goneByEarlierWork.reset();   // a window closed by work that ran first
    });
    MainQueue::post(goneBefore.get(), [&] { ran << "gone before"; });
    MainQueue::post(goneByEarlierWork.get(), [&] { ran << "gone by earlier work"; });
    // A null context counts as one that is gone, so this never runs, unlike work posted without a
    // context argument.
    MainQueue::post(nullptr, [&] { ran << "no context"; });
    MainQueue::after(goneBefore.get(), 1.0, [&] { ran << "gone before, timed"; });
    MainQueue::after(kept.get(), 1.0, [&] { ran << "kept, timed"; });
    MainQueue::after(goneMeanwhile.get(), 2.0, [&] { ran << "gone meanwhile, timed"; });
    std::thread([&] { MainQueue::post(kept.get(), [&] { ran << "kept, from a thread"; }); }).join();
    goneBefore.reset();

    queue.drain();
    EXPECT_EQ(ran, QStringList({"kept", "kept, from a thread"}));
    queue.advance(1.0);
    // The clock is at 1.0 and this context's work is due at 2.0, so it goes while the work is
    // waiting.
    goneMeanwhile.reset();
    queue.advance(1.0);
    EXPECT_EQ(ran, QStringList({"kept", "kept, from a thread", "kept, timed"}));
    EXPECT_EQ(queue.pending(), 0);
}

TEST(MainQueue, PostsToTheApplicationsThread) {
    int argc = 1;
    char name[] = "PlatformTests";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so they are declared first and outlive
    // it.
    QCoreApplication application(argc, argv);
    QEventLoop loop;
    QStringList ran;
    QThread* ranOn = nullptr;
    // The thread has ended before the loop starts, so both pieces must wait for the application's
    // thread to run them.
    std::thread([&] {
        MainQueue::post([&] {
            ran << "posted";
            ranOn = QThread::currentThread();
        });
        MainQueue::after(0.001, [&] {
            ran << "after";
            loop.quit();
        });
    }).join();
    loop.exec();
    EXPECT_EQ(ran, QStringList({"posted", "after"}));
    EXPECT_EQ(ranOn, application.thread());
}

TEST(MainQueue, DropsWorkWhoseContextWentBeforeItRan) {
    int argc = 1;
    char name[] = "PlatformTests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QEventLoop loop;
    QStringList ran;
    auto kept = std::make_unique<QObject>();
    auto goneBefore = std::make_unique<QObject>();
    auto goneWhileTiming = std::make_unique<QObject>();
    MainQueue::post(kept.get(), [&] { ran << "kept"; });
    MainQueue::post(goneBefore.get(), [&] { ran << "gone before"; });
    MainQueue::after(goneBefore.get(), 0.001, [&] { ran << "gone before, timed"; });
    MainQueue::after(kept.get(), 0.001, [&] { ran << "kept, timed"; });
    // Its timer has started by the time the context goes.
    MainQueue::after(goneWhileTiming.get(), 0.05, [&] { ran << "gone while timing"; });
    // This runs inside the loop, long before the 0.05 s are up.
    MainQueue::post([&] { goneWhileTiming.reset(); });
    // Quitting at 0.1 s leaves time for the 0.05 s work to show up if it were not dropped.
    MainQueue::after(0.1, [&] { loop.quit(); });
    goneBefore.reset();
    loop.exec();
    EXPECT_EQ(ran, QStringList({"kept", "kept, timed"}));
}
