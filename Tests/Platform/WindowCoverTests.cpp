#include "Platform/WindowCover.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// An Xvfb server of the test's own with no window manager, and a connection that makes and maps
// plain windows on it.
class Screen {
public:
    Screen() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24")});
        server_.start();
        if (!server_.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        display = u':' + QString::fromLatin1(number.trimmed());
        connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        ready_ = true;
    }
    ~Screen() {
        if (connection_)
            xcb_disconnect(connection_);
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000))
                server_.kill();
            server_.waitForFinished(10000);
        }
    }

    bool ready() const { return ready_; }

    // A top-level window at that place, not yet mapped.
    quint32 window(qint16 x, qint16 y, quint16 width, quint16 height) {
        const quint32 id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, root_, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return id;
    }
    void map(quint32 window) {
        xcb_map_window(connection_, window);
        sync();
    }
    void unmap(quint32 window) {
        xcb_unmap_window(connection_, window);
        sync();
    }

    QString display;

private:
    // Waits until the server has done everything asked so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    QProcess server_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    bool ready_ = false;
};

// Reads the notices until the watch says covered, or five seconds are over.
bool settlesAt(WindowCover& cover, bool covered) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        cover.dispatch();
        if (cover.covered() == covered || std::chrono::steady_clock::now() > until)
            return cover.covered() == covered;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}

// The setup band stops while its window is wholly covered: the server's notices say when.
TEST(WindowCover, SaysCoveredOnlyWhileAnotherWindowHidesAllOfIt) {
    Screen screen;
    if (!screen.ready())
        GTEST_SKIP() << "no Xvfb";
    const quint32 watched = screen.window(100, 100, 200, 150);
    WindowCover cover(watched, screen.display);
    QList<bool> told;
    cover.changed = [&](bool covered) { told << covered; };
    screen.map(watched);
    EXPECT_TRUE(settlesAt(cover, false));

    const struct {
        const char* what;
        qint16 x, y;
        quint16 width, height;
        bool covers;
    } cases[] = {
        {"over a part of it", 150, 150, 100, 50, false},
        {"beside it", 400, 300, 100, 100, false},
        {"over all of it", 50, 50, 400, 300, true},
        {"exactly over it", 100, 100, 200, 150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint32 other = screen.window(c.x, c.y, c.width, c.height);
        screen.map(other);
        EXPECT_TRUE(settlesAt(cover, c.covers));
        // Shown again once the other window goes.
        screen.unmap(other);
        EXPECT_TRUE(settlesAt(cover, false));
    }
    EXPECT_EQ(told, QList<bool>({true, false, true, false}));
}

TEST(WindowCover, WithoutADisplayNothingIsCovered) {
    WindowCover cover(12345, QStringLiteral(":65000"));
    cover.dispatch();
    EXPECT_FALSE(cover.covered());
}
