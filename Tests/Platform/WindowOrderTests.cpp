/*
 * Tests window stacking and the tracking of the active window on X11 against a private Xvfb
 * server. FakeManager takes the window manager's side: it writes the properties that the code
 * under test reads, and receives the client messages sent to the root window. The two sides meet
 * only through the server, found by its display name. Property writes end in a round trip, so they
 * are in place before the code under test is asked about them. The first two tests skip themselves
 * without Xvfb, and the third covers having no display at all.
 */
#include "Platform/Activation.h"
#include "Platform/BuildInfo.h"
#include "Platform/WindowOrder.h"
#include "Support/TestHome.h"
#include "Support/XvfbServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// An Xvfb server of the test's own, and a connection to it that plays the window manager: it
// makes windows, writes the EWMH properties and takes the requests sent to the root.
class FakeManager {
    XvfbServer xvfb_;

public:
    FakeManager() {
        if (!xvfb_.ready())
            return;
        // Substructure redirection on the root is how a window manager claims its role, and the
        // server grants it to one client at a time. Client messages addressed to the root with
        // this event mask are delivered to this connection. The windows made here still map
        // directly, since a client's own map requests are not redirected to itself.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(xvfb_.connection(), xvfb_.root(), XCB_CW_EVENT_MASK, &mask);
    }

    bool ready() const { return xvfb_.ready(); }

    quint32 atom(const char* name) {
        // The 0 after the connection is only_if_exists: a name the server does not know yet is
        // created. The reply is allocated by xcb and belongs to the caller; without one the result
        // is 0, the atom None.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            xvfb_.connection(), xcb_intern_atom(xvfb_.connection(), 0, quint16(std::strlen(name)), name), nullptr);
        const quint32 value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    // A top-level window of a process, mapped unless said otherwise.
    quint32 window(quint32 pid, bool mapped = true) {
        const quint32 id = xcb_generate_id(xvfb_.connection());
        xcb_create_window(xvfb_.connection(), XCB_COPY_FROM_PARENT, id, xvfb_.root(), 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        setItems(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
        if (mapped)
            xcb_map_window(xvfb_.connection(), id);
        // The map request may still wait in xcb's output buffer at this point. The tests write a
        // further property, which ends in sync, before they rely on the window being mapped.
        return id;
    }
    // Replaces the whole property. At format 32 the length counts items and not bytes, so a single
    // window id has length 1.
    void setItems(quint32 window, const char* property, quint32 type, const std::vector<quint32>& items) {
        xcb_change_property(xvfb_.connection(), XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            quint32(items.size()), items.data());
        sync();
    }
    void setRootItems(const char* property, quint32 type, const std::vector<quint32>& items) {
        setItems(xvfb_.root(), property, type, items);
    }
    // WM_CLASS is two strings in a row, instance then class, each ended by a zero byte. The caller
    // must count both zeros: "scribble" and "Scribble" make 8 + 1 + 8 + 1 = 18.
    void setClass(quint32 window, const QByteArray& instanceAndClass) {
        xcb_change_property(xvfb_.connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            quint32(instanceAndClass.size()), instanceAndClass.constData());
        sync();
    }
    // Waits until the server has done everything asked so far.
    void sync() {
        // The focus itself is of no interest. The server handles one connection's requests in
        // order, so once this reply is here the earlier ones are done.
        std::free(xcb_get_input_focus_reply(xvfb_.connection(), xcb_get_input_focus(xvfb_.connection()), nullptr));
    }
    // The next client message sent to the root: its window and data; waits at most five seconds.
    std::optional<std::vector<quint32>> clientMessage() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(xvfb_.connection())) {
                std::optional<std::vector<quint32>> found;
                // The top bit of the type marks an event sent by another client, as these messages
                // are; without the mask the comparison would fail.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    // Asking for the atom waits for a reply, but events that arrive meanwhile stay
                    // in xcb's queue. The fields are copied into the vector because the event is
                    // freed below. Other events are dropped.
                    if (message->type == atom("_NET_RESTACK_WINDOW"))
                        found = std::vector<quint32>{message->window, message->data.data32[0], message->data.data32[1],
                                                     message->data.data32[2]};
                }
                std::free(event);
                if (found)
                    return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Members are initialised in the order of their declaration, so xvfb_ at the top of the class
    // is complete by the time its display name is read here.
    const QString display = xvfb_.display();
};

}

TEST(WindowOrderX11, TheStackingListAndTheRestackRequest) {
    FakeManager manager;
    if (!manager.ready())
        GTEST_SKIP() << "no Xvfb";
    // The process ids are plain numbers written into a property; no process needs to have them.
    // The two windows of 700 let front() choose between several windows of one process.
    const quint32 editor = manager.window(700);
    const quint32 dock = manager.window(800);
    manager.setItems(dock, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {manager.atom("_NET_WM_WINDOW_TYPE_DOCK")});
    const quint32 dialog = manager.window(700);
    manager.setItems(dialog, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {manager.atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    const quint32 pinned = manager.window(900);
    manager.setItems(pinned, "_NET_WM_STATE", XCB_ATOM_ATOM, {manager.atom("_NET_WM_STATE_ABOVE")});
    const quint32 hidden = manager.window(900, false);
    const quint32 ours = manager.window(quint32(QCoreApplication::applicationPid()));
    // Bottom to top, as the manager keeps it.
    manager.setRootItems("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {ours, hidden, editor, dock, dialog, pinned});

    WindowOrder::setSystem(WindowOrder::x11(manager.display));
    // The manager's list reversed, so topmost first, without three of its windows: pinned is kept
    // above, dock is a dock and hidden is not mapped. Left are dialog, editor, ours.
    EXPECT_EQ(WindowOrder::onScreen(), (std::vector<qint64>{dialog, editor, ours}));
    EXPECT_EQ(WindowOrder::front(700), std::optional<qint64>(dialog));
    // Process 900 owns only the pinned and the unmapped window, and neither counts.
    EXPECT_EQ(WindowOrder::front(900), std::nullopt);
    // Both editor and dialog lie above ours; the nearest one, editor, is the one named.
    EXPECT_EQ(WindowOrder::inFront({ours}), (std::vector<WindowOrder::Behind>{{ours, editor}}));

    WindowOrder::orderBelow(ours, editor);
    // Source: a pager; the sibling; Below.
    EXPECT_EQ(manager.clientMessage(), (std::vector<quint32>{ours, 2, editor, 1}));
    // The system is shared by the whole process. Left set, it would still point at this server
    // when the last test expects an empty screen.
    WindowOrder::setSystem();
}

TEST(WindowOrderX11, AChangeOfTheActiveWindowAnnouncesItsApplication) {
    FakeManager manager;
    if (!manager.ready())
        GTEST_SKIP() << "no Xvfb";
    TestHome home;
    const QString program = home.program("bin/editor");
    home.write(".local/share/applications/texteditor.desktop",
               "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=" + program.toUtf8()
                   + "\nStartupWMClass=Scribble\n");
    // Both foreign windows carry the same process id, so only their classes can tell the
    // applications apart.
    const quint32 editor = manager.window(1);
    manager.setClass(editor, QByteArray("scribble\0Scribble\0", 18));
    const quint32 stranger = manager.window(1);
    manager.setClass(stranger, QByteArray("tool\0Tool\0", 10));
    const quint32 ours = manager.window(quint32(QCoreApplication::applicationPid()));

    Activation::X11Watch watch(manager.display);
    ASSERT_TRUE(watch.connected());
    // No _NET_ACTIVE_WINDOW has been written yet, so there is nothing to report.
    EXPECT_EQ(watch.active(), std::nullopt);
    std::vector<std::optional<Activation::App>> announced;
    watch.changed = [&](const std::optional<Activation::App>& app) { announced.push_back(app); };
    // Writes the property as a manager would, then dispatches until a new announcement arrives.
    // The count taken beforehand keeps an older announcement from being returned as the answer;
    // after five seconds without a new one the result is nullopt.
    const auto activate = [&](quint32 window) {
        const std::size_t before = announced.size();
        manager.setRootItems("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (announced.size() == before && std::chrono::steady_clock::now() < until) {
            watch.dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return announced.size() == before ? std::optional<Activation::App>() : announced.back();
    };

    // By the desktop entry whose StartupWMClass is the window's class.
    EXPECT_EQ(activate(editor),
              (Activation::App{QString("texteditor"), "Text Editor",
                               home.path() + "/.local/share/applications/texteditor.desktop", 1}));
    // No entry: the class names it.
    EXPECT_EQ(activate(stranger), (Activation::App{std::nullopt, "Tool", std::nullopt, 1}));
    // Our own window: this application.
    EXPECT_EQ(activate(ours),
              (Activation::App{QString(BuildInfo::bundleIdentifier), QString(BuildInfo::name), std::nullopt,
                               QCoreApplication::applicationPid()}));
    // Asking and being told must agree: active() gives the same application as the last
    // announcement.
    EXPECT_EQ(watch.active(), announced.back());
}

TEST(WindowOrderX11, WithoutADisplayNothingIsSeenOrMoved) {
    // x11() and X11Watch without an argument are meant to find no display here, so the variable
    // must go, or a desktop running the tests would be found.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const auto system = WindowOrder::x11();
    EXPECT_TRUE(system->onScreen().empty());
    // There is no result to check: the call only has to come back without a display.
    system->orderBelow(1, 2);
    Activation::X11Watch watch;
    EXPECT_FALSE(watch.connected());
    EXPECT_EQ(watch.active(), std::nullopt);
    watch.dispatch();
    // A display that does not answer is none either.
    EXPECT_TRUE(WindowOrder::x11(":4095")->onScreen().empty());
    EXPECT_FALSE(Activation::X11Watch(":4095").connected());
    // The stand-in the process starts with.
    EXPECT_TRUE(WindowOrder::onScreen().empty());
    EXPECT_EQ(WindowOrder::front(1), std::nullopt);
    // qgetenv gives empty bytes for an unset variable too, so only a real value is put back.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}
