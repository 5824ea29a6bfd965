#include "Base/TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(TaskGroup, RunsEveryTaskAndTheTasksTheyStart) {
    for (const int threads : {0, 1, 3}) {
        std::atomic<int> done{0};
        TaskGroup group(threads);
        for (int i = 0; i < 20; ++i) {
            group.run([&] {
                group.run([&] { ++done; });
                ++done;
            });
        }
        group.wait();
        EXPECT_EQ(done, 40) << threads;
    }
}

TEST(TaskGroup, OneThreadRunsInOrderOnTheCaller) {
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    TaskGroup group(1);
    for (int i = 0; i < 5; ++i) {
        group.run([&, i] {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
    }
    group.wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskGroup, NeverRunsMoreTasksAtOnceThanAsked) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    TaskGroup group(2);
    for (int i = 0; i < 12; ++i) {
        group.run([&] {
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
        });
    }
    group.wait();
    EXPECT_LE(most, 2);
    EXPECT_GE(most, 1);
}

TEST(TaskGroup, ThrowsTheFirstFailureOnceEveryTaskHasFinished) {
    for (const int threads : {0, 1}) {
        std::atomic<int> finished{0};
        TaskGroup group(threads);
        group.run([] { throw std::runtime_error("first"); });
        for (int i = 0; i < 8; ++i) {
            group.run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
            });
        }
        EXPECT_THROW(group.wait(), std::runtime_error) << threads;
        EXPECT_EQ(finished, 8);
        // The failure is reported once; the group can be used again.
        group.run([&] { ++finished; });
        EXPECT_NO_THROW(group.wait());
        EXPECT_EQ(finished, 9);
    }
}

TEST(TaskGroup, EndingTheGroupWaitsForItsTasks) {
    std::atomic<int> finished{0};
    {
        TaskGroup group;
        for (int i = 0; i < 6; ++i) {
            group.run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                ++finished;
            });
        }
    }
    EXPECT_EQ(finished, 6);
}
