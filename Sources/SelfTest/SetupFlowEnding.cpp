/*
 * Ends setup windows from Open Settings, from Skip setup and by closing them, and checks that a
 * window opened over freshly read preferences resumes where the last one stood. The pages are
 * compared with those walk recorded, so walk must have run on the same Flow. The page reached is
 * kept in the preferences, which makes the order matter: each window has to end before the next
 * one can be expected to start at step 1.
 */
#include "Base/Paths.h"
#include "Interface/Setup/SetupWindow.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SetupFlow.h"

#include <QPointer>

namespace SelfTest::SetupFlow {

namespace {

QString times(const Ended& ended) {
    // Leaves out the value, because the check that prints this looks only at the count and the
    // visibility.
    return QStringLiteral("ended ") + QString::number(ended.times) + QStringLiteral(" times");
}

// Preferences over the suite as the next launch makes them: what the last one saved, read anew.
std::shared_ptr<Prefs> relaunched(const QString& suite) {
    return std::make_shared<Prefs>(std::make_shared<UserDefaults>(suite, Paths::preferences()));
}

}

void ending(Flow& flow) {
    const int count = flow.expected.count;
    {
        const Opened b = open(flow.store, flow.prefs);
        // One press fewer than there are pages: from step 1, a count of 6 takes five presses to
        // the last page, the one with Open Settings.
        for (int step = 1; step < count; ++step)
            press(QStringLiteral("Next"), *b.window);
        press(QStringLiteral("Open Settings"), *b.window);
        endedOnce(*b.ended, *b.window);
        check(QStringLiteral("Open Settings ends setup once, and says to open Settings"),
              b.ended->times == 1 && b.ended->value == true && !b.window->isVisible(),
              [&] { return describe(*b.ended); });
    }

    // Step 1 takes no press and step 3 takes two. A setup has at least four pages, so step 3 still
    // comes before the last one, which has no Skip setup.
    for (const int skipped : {1, 3}) {
        const Opened w = open(flow.store, flow.prefs);
        for (int step = 1; step < skipped; ++step)
            press(QStringLiteral("Next"), *w.window);
        press(QStringLiteral("Skip setup"), *w.window);
        endedOnce(*w.ended, *w.window);
        check(QStringLiteral("Skip setup on step ") + QString::number(skipped)
                  + QStringLiteral(" ends it once, with the defaults"),
              w.ended->times == 1 && w.ended->value == false && !w.window->isVisible(),
              [&] { return describe(*w.ended); });
    }

    // C stays open on the third page it saved, while a relaunch opens D over the same suite.
    Opened c = open(flow.store, flow.prefs);
    press(QStringLiteral("Next"), *c.window);
    press(QStringLiteral("Next"), *c.window);

    // Declared outside the block because D holds on to these preferences and is deleted only on a
    // later turn of the event loop, after the block has closed it.
    const std::shared_ptr<Prefs> firstRelaunch = relaunched(flow.suite);
    {
        const Opened d = open(flow.store, *firstRelaunch);
        const Page resumed = page(d.window.get());
        const Page left = page(c.window.get());
        check(QStringLiteral("a relaunch reopens setup on the page it was on"),
              resumed == recorded(flow, 3) && resumed == left,
              [&] { return describe(resumed) + QStringLiteral(", was on ") + describe(left); });

        // D itself has not shown page 2, so Back has to find it from the resumed position and not
        // from pages this window went through.
        press(QStringLiteral("Back"), *d.window);
        check(QStringLiteral("…where Back still goes to the page before"), page(d.window.get()) == recorded(flow, 2),
              [&] { return describe(page(d.window.get())); });

        // Out of sight is not closed: C must not end here.
        c.window->hide();
        press(QStringLiteral("Skip setup"), *d.window);
        endedOnce(*d.ended, *d.window);
        check(QStringLiteral("…and Skip setup still ends it once"), d.ended->times == 1 && !d.window->isVisible(),
              [&] { return times(*d.ended); });
    }

    // Read anew after D has ended, so that E sees what that end left saved and not what the first
    // relaunch held in memory.
    const std::shared_ptr<Prefs> secondRelaunch = relaunched(flow.suite);
    Opened e = open(flow.store, *secondRelaunch);
    check(QStringLiteral("setup that ended starts at step 1 the next time"), page(e.window.get()) == recorded(flow, 1),
          [&] { return describe(page(e.window.get())); });

    // Closing both forgets the saved page again; the windows go before the preferences they read.
    const QPointer<SetupWindow> last = e.window.get();
    // Both pointers are taken before the resets, which empty the owners. A QPointer turns null
    // when its window is destroyed, and the wait below watches for that, since the resets only
    // close the windows and schedule their deletion.
    const QPointer<SetupWindow> left = c.window.get();
    e.window.reset();
    c.window.reset();
    waitFor(QStringLiteral("the last setup windows to go"), [&] { return !last && !left; });
}

}
