#include "Platform/WindowCover.h"
#include "Support/XvfbServer.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// An Xvfb server of the test's own with no window manager, and a connection that makes and maps
// plain windows on it.
class Screen {
    XvfbServer xvfb_;

public:
    bool ready() const { return xvfb_.ready(); }

    // A top-level window at that place, not yet mapped.
    quint32 window(qint16 x, qint16 y, quint16 width, quint16 height) {
        const quint32 id = xcb_generate_id(xvfb_.connection());
        xcb_create_window(xvfb_.connection(), XCB_COPY_FROM_PARENT, id, xvfb_.root(), x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return id;
    }
    void map(quint32 window) {
        xcb_map_window(xvfb_.connection(), window);
        sync();
    }
    void unmap(quint32 window) {
        xcb_unmap_window(xvfb_.connection(), window);
        sync();
    }

    const QString display = xvfb_.display();

private:
    // Waits until the server has done everything asked so far.
    void sync() {
        std::free(xcb_get_input_focus_reply(xvfb_.connection(), xcb_get_input_focus(xvfb_.connection()), nullptr));
    }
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
