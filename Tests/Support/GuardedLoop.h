#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

// The application and a main loop for one test. The loop ends itself with a failure after five
// minutes, so that a test waiting for something that never comes cannot hang the run.
class GuardedLoop {
public:
    explicit GuardedLoop(const char* name) : name_(name), application_(argc_, argv_) {
        QTimer::singleShot(std::chrono::minutes(5), &loop, [this] {
            ADD_FAILURE() << "the loop was never ended";
            loop.quit();
        });
    }
    GuardedLoop(const GuardedLoop&) = delete;
    GuardedLoop& operator=(const GuardedLoop&) = delete;

private:
    QByteArray name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
    QCoreApplication application_;

public:
    QEventLoop loop;
};
