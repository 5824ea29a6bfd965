/*
 * Drives a setup window by its buttons and compares the pages it shows with those the index calls
 * for. setupFlow works out the expected pages and the starting preferences, then hands one Flow to
 * walk and to ending. walk records the pages it sees and ending looks them up again through
 * recorded, so walk has to come first. Pages are read and buttons pressed through the
 * accessibility items, and press waits for the window to settle before the next page is read. A
 * window's end arrives by signal in an Ended record that the window's owner and the signal's
 * connection share.
 */
#include "SelfTest/SetupFlow.h"

#include "Bridge/BrowserExtension.h"
#include "Interface/Controls/A11y.h"
#include "Interface/Setup/SetupWindow.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <QQuickItem>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace SelfTest {

namespace SetupFlow {

namespace {

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A number of points as 560.0 or 560.5.
QString points(double value) {
    const QString text = QString::number(value, 'g', 15);
    // 560 prints as "560" and gets its ".0", while 560.5 stays as it is. A text in exponent form,
    // such as 1e+15, is left alone, since ".0" after the exponent would not make a number.
    return text.contains(u'.') || text.contains(u'e') ? text : text + QStringLiteral(".0");
}

// Whether a setup window has reached the height its view asks for: it follows a new page's height
// over a short animation, and a switch cut off at the bottom would read as drawn without its knob.
// Other windows have no such rule.
bool atContentHeight(QQuickWindow& window) {
    // The cast gives null for a window of another kind, which then counts as settled at once, as
    // does a setup window without a root item. The difference may be just under one point because
    // an implicit height can be fractional.
    const auto* setup = qobject_cast<SetupWindow*>(&window);
    return !setup || !setup->root() || std::abs(setup->height() - setup->root()->implicitHeight()) < 1;
}

// A QSet has no fixed order, so the names are sorted to make a failing line read the same from run
// to run.
QString sortedButtons(QQuickWindow& window) {
    const QSet<QString> names = buttons(&window);
    QStringList list(names.begin(), names.end());
    list.sort();
    return listForm(list);
}

}

QString describe(const Ended& ended) {
    const QString value = ended.value ? QStringLiteral("Optional(") + yes(*ended.value) + u')' : QStringLiteral("nil");
    return QStringLiteral("ended ") + QString::number(ended.times) + QStringLiteral(" times with ") + value;
}

QString literal(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        // The backslash goes in just before the character it escapes, in a single pass, so that an
        // added backslash is not escaped again: it's becomes "it\'s".
        if (c == u'"' || c == u'\'' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}

QString listForm(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted.append(literal(text));
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QString describe(const Page& page) {
    return u'(' + literal(page.step) + QStringLiteral(", ") + literal(page.title) + u')';
}

// A null index leaves both flags false and the count at 4. With both extension pages the count is
// 4 + 1 + 1 = 6, so it stays between 4 and 6.
Expected expected(const std::shared_ptr<const Index>& index) {
    Expected result;
    if (index) {
        for (const BrowserPtr& browser : index->browsers()) {
            if (!BrowserExtension::offered(*browser))
                continue;
            // One profile without a container is enough for the extension page. A browser whose
            // profiles all have containers, or that has none, does not call for it.
            const std::vector<ProfilePtr> profiles = browser->profiles();
            if (std::any_of(profiles.begin(), profiles.end(),
                            [](const ProfilePtr& profile) { return !profile->container(); }))
                result.extension = true;
        }
        // Safari's extension has no manager here that could tell it is on: no page for it.
        result.safari = BrowserExtension::offeredInSafari(index->browsers()) && SetupPages::Offers{}.safariExtension;
    }
    // Permissions, page search, choices and done; the browsers page asks for nothing offered here.
    result.count = 4 + (result.extension ? 1 : 0) + (result.safari ? 1 : 0);
    return result;
}

QString stepLine(int step, int count) {
    return QStringLiteral("Step ") + QString::number(step) + QStringLiteral(" of ") + QString::number(count);
}

Page page(QObject* window) {
    // The title is a heading, which a screen reader reads in line with the texts around it.
    QStringList lines;
    for (const A11y::Item& item : A11y::items(window)) {
        // The value is what is read when there is one; the name stands in for an item whose value
        // is empty.
        if (item.role == QLatin1String("AXStaticText") || item.role == QLatin1String("AXHeading"))
            lines.append(item.value.isEmpty() ? item.name : item.value);
    }
    const auto step = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& line) { return line.startsWith(QLatin1String("Step ")); });
    // The end is tested first because stepping past it is not allowed. A progress line with no
    // text after it counts as no page, since there would be no title to return.
    if (step == lines.end() || step + 1 == lines.end())
        return {QStringLiteral("?"), QStringLiteral("?")};
    return {*step, *(step + 1)};
}

// A missing button adds a failing check but does not stop the run: the waiting and the look at the
// switches still follow, and the caller's next check sees the page that did not change.
void press(const QString& label, QQuickWindow& window) {
    if (!A11y::press(label, &window))
        check(QStringLiteral("setup has a “") + label + QStringLiteral("” button"), false,
              [&] { return sortedButtons(window); });
    shown(window, QStringLiteral("setup after “") + label + QStringLiteral("”"));
    const Knobs knobs = switchKnobs(window);
    // The check is made only when a knob is missing, so a good press adds no line of its own. The
    // page's title is read after the wait, so it names the page the press led to.
    if (knobs.knobless > 0)
        check(QStringLiteral("setup › ") + page(&window).title + QStringLiteral(": every switch draws its knob"), false,
              [&] {
                  return QString::number(knobs.knobless) + QStringLiteral(" of ") + QString::number(knobs.switches)
                      + QStringLiteral(" without one");
              });
}

void shown(QQuickWindow& window, const QString& what) {
    // A press that ended setup closed the window: nothing more to draw.
    if (!window.isVisible())
        return;
    // The height is waited for only once the window has drawn, so a window that fails to draw does
    // not go through the second wait as well.
    if (drawn(window, what + QStringLiteral(" to be drawn")))
        waitFor(what + QStringLiteral(" at its content's height"), [&] { return atContentHeight(window); });
}

void endedOnce(const Ended& ended, const QWindow& window) {
    // The outcome of the wait is not looked at here: the caller's own check on the count and the
    // visibility reports a window that did not end. The test is for more than 0, not for exactly
    // 1, so that an end reported twice does not hold up the wait.
    waitUntil([&] { return ended.times > 0 && !window.isVisible(); }, 3);
    queueTurned();
}

void Later::operator()(SetupWindow* window) const {
    // deleteLater leaves the window alive until the event loop runs again. Whoever needs it gone,
    // and not just closed, has to let the loop turn first.
    window->close();
    window->deleteLater();
}

Opened open(Store& store, Prefs& prefs) {
    Opened made{Window(new SetupWindow(store, prefs)), std::make_shared<Ended>()};
    // The connection holds its own share of the record, so an end reported after the owner has
    // dropped the window still has somewhere to be written. setupChecks counts on this when it
    // resets the window and then waits for the value.
    QObject::connect(made.window.get(), &SetupWindow::ended, [ended = made.ended](bool settingsNext) {
        ended->value = settingsNext;
        ++ended->times;
    });
    park(*made.window);
    shown(*made.window, QStringLiteral("the setup window"));
    return made;
}

std::optional<Page> recorded(const Flow& flow, int position) {
    // Position 3 is pages[2]. A position out of range gives an empty optional, which equals no
    // page, so a walk that recorded too little fails the comparison instead of reading past the
    // vector.
    if (position < 1 || size_t(position) > flow.pages.size())
        return std::nullopt;
    return flow.pages[size_t(position - 1)];
}

Defaults defaults(const Prefs& prefs) {
    // The values fill Defaults in the order its fields are declared, so the two lists have to
    // change together.
    return {prefs.cleanLinks(), prefs.expandShortLinks(), prefs.reuseTabs(),    prefs.spotlight(),
            prefs.pageSearch(), prefs.hotKeyLabel(),      prefs.profileOrder(), prefs.colourMode()};
}

void walk(Flow& flow) {
    const int count = flow.expected.count;
    const Opened first = open(flow.store, flow.prefs);
    SetupWindow& window = *first.window;
    // Replaces whatever the list held, so that position 1 is the page this window opened on.
    flow.pages = {page(&window)};
    flow.tallest = window.height();
    const Page start = flow.pages.front();

    check(QStringLiteral("setup starts at step 1, on the two permissions"),
          start.step == stepLine(1, count) && start.title == QLatin1String("Two things before your first link"),
          [&] { return describe(start); });
    const QSet<QString> opening = buttons(&window);
    check(QStringLiteral("setup's first page has Skip setup and Next, but no Back"),
          opening.contains(QStringLiteral("Skip setup")) && opening.contains(QStringLiteral("Next"))
              && !opening.contains(QStringLiteral("Back")),
          [&] { return sortedButtons(window); });

    // Neither of these two presses is recorded: the list still holds one page, and the window is
    // back on it when the recording loop starts.
    press(QStringLiteral("Next"), window);
    press(QStringLiteral("Back"), window);
    check(QStringLiteral("Back goes to the page before"), page(&window) == start,
          [&] { return describe(page(&window)); });

    // A Next that never reaches the last page stops the walk two pages past the count.
    while (flow.pages.size() < size_t(count + 2) && flow.pages.back().step != stepLine(count, count)) {
        // With a count of 6, a full walk presses five times and leaves six entries. A window stuck
        // on one page stops at eight, and the repeated steps then show in the failing line below.
        press(QStringLiteral("Next"), window);
        flow.pages.push_back(page(&window));
        // press has already waited for the height animation, so this measures the page's settled
        // height and not one on the way to it.
        flow.tallest = std::max(flow.tallest, double(window.height()));
    }

    QStringList steps;
    QStringList titles;
    for (const Page& each : flow.pages) {
        steps.append(each.step);
        titles.append(each.title);
    }
    // Comparing whole lists catches a skipped page, a repeated one and a wrong total alike: for a
    // count of 4 the list runs from "Step 1 of 4" to "Step 4 of 4".
    QStringList inOrder;
    for (int step = 1; step <= count; ++step)
        inOrder.append(stepLine(step, count));
    check(QStringLiteral("Next goes through every page in order"), steps == inOrder, [&] { return listForm(steps); });
    // Equal titles fall together in the set, so six pages with one title shown twice give 5 and
    // fail.
    check(QStringLiteral("every setup page has its own title"),
          QSet<QString>(titles.begin(), titles.end()).size() == count, [&] { return listForm(titles); });
    // Safari's title begins with the same words as the other extension page's, so it is left out
    // of that search and looked up by itself.
    const QString safariTitle = QStringLiteral("The extension for Safari");
    const bool extension = std::any_of(titles.begin(), titles.end(), [&](const QString& title) {
        return title.startsWith(QLatin1String("The extension for")) && title != safariTitle;
    });
    check(QStringLiteral("setup has an extension page only for a browser it can be added to"),
          extension == flow.expected.extension && titles.contains(safariTitle) == flow.expected.safari,
          [&] { return listForm(titles); });
    check(QStringLiteral("every setup page fits on a 13-inch MacBook Air"), flow.tallest <= 780,
          [&] { return points(flow.tallest) + QStringLiteral(" points tall"); });

    const QSet<QString> closing = buttons(&window);
    check(QStringLiteral("setup's last page is All set, with Start, Back and Open Settings but no Skip setup"),
          flow.pages.back().title == QLatin1String("All set") && closing.contains(QStringLiteral("Start"))
              && closing.contains(QStringLiteral("Back")) && closing.contains(QStringLiteral("Open Settings"))
              && !closing.contains(QStringLiteral("Skip setup")) && !closing.contains(QStringLiteral("Next")),
          [&] { return sortedButtons(window); });
    // Up to here only Next and one Back were pressed and no control of a page was touched, so a
    // difference from the snapshot comes from the walk itself.
    check(QStringLiteral("just pressing Next keeps every default"), defaults(flow.prefs) == flow.defaults);

    press(QStringLiteral("Back"), window);
    // With a count of 6 this expects the fifth recorded page, its step and its title both.
    check(QStringLiteral("Back on the last page goes to the page before"), page(&window) == recorded(flow, count - 1),
          [&] { return describe(page(&window)); });
    press(QStringLiteral("Next"), window);
    check(QStringLiteral("…and Next comes back to All set"), page(&window) == recorded(flow, count),
          [&] { return describe(page(&window)); });

    // A reference, not a copy: the same record is read before Start and again after it, when the
    // signal has changed it.
    const Ended& ended = *first.ended;
    check(QStringLiteral("setup hasn't ended before Start"), ended.times == 0,
          [&] { return QStringLiteral("ended ") + QString::number(ended.times) + QStringLiteral(" times"); });
    press(QStringLiteral("Start"), window);
    endedOnce(ended, window);
    // endedOnce has let the queue turn, so a second report would already have made the count 2.
    // The value false says that settings were not asked for.
    check(QStringLiteral("Start ends setup once, and closes it"),
          ended.times == 1 && ended.value == false && !window.isVisible(),
          [&] { return describe(ended) + QStringLiteral(", visible: ") + yes(window.isVisible()); });
}

}

void setupFlow(Store& store, Prefs& prefs, const QString& suiteName) {
    // The preferences are copied here, before walk opens its window, so that later changes can be
    // told from them. The page list starts empty and the greatest height at 0, both for walk to
    // fill.
    SetupFlow::Flow flow{store, prefs, suiteName, SetupFlow::expected(store.index()), SetupFlow::defaults(prefs),
                         {},    0};
    SetupFlow::walk(flow);
    SetupFlow::ending(flow);
}

}
