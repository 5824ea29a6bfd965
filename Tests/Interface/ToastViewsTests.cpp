/*
 * Checks the toasts from their words to their pixels: first the text functions alone, then the QML
 * cards built on them, and the shadow image. A card test loads QML into a scene, sets the profiles
 * from C++, acts by mouse, key or assistive press, and reads the properties back. Handlers written
 * in the QML count the signals, so a test can tell which action ran and that no other did. Cards
 * are shown in a real window where exposure, pointer or layout matters; tests that only read
 * properties skip that.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Controls/Render.h"
#include "Interface/Toast/CardShadow.h"
#include "Interface/Toast/ToastTexts.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes a browser with a single profile and returns that profile. The profile id is the same each
// time, and the browser's id and folder follow from its name, so two profiles made for "Chrome"
// differ only in name and colour.
ProfileValue profileOf(const QString& browserName, Family family, const QString& name,
                       std::optional<qint64> colour = std::nullopt) {
    auto browser = Browser::make(browserName, QStringLiteral("com.example.") + browserName,
                                 QStringLiteral("/Applications/%1.app").arg(browserName), family,
                                 QStringLiteral("/tmp/") + browserName);
    Browser::ProfileFields fields;
    fields.id = QStringLiteral("Default");
    fields.name = name;
    fields.colour = colour;
    browser->setProfiles({fields});
    return ProfileValue(browser->profiles().front());
}

// Flattens the runs into one string with bold parts between asterisks, so that words and weight
// are compared together. Nothing is escaped, so markup in the text shows exactly as it was passed
// on.
QString joined(const std::vector<Texts::StyledRun>& runs) {
    QString text;
    for (const Texts::StyledRun& run : runs)
        text += run.bold ? QStringLiteral("**%1**").arg(run.text) : run.text;
    return text;
}

// The actionable elements of the window by name, with their help.
QStringList controls(QQuickWindow& window) {
    // Keeps the order of the accessibility walk, so the comparisons check the order of the
    // controls as well as their names and help.
    QStringList named;
    for (const A11y::Item& item : A11y::items(&window)) {
        if (A11y::actionable().contains(item.role))
            named << (item.help.isEmpty() ? item.name : item.name + " (" + item.help + ")");
    }
    return named;
}

// A card in a window of its size, shown.
QQuickItem* shown(Scene& scene, const QString& qml) {
    // Gives null when the QML does not load; callers must assert on the result before they use it.
    QQuickItem* card = scene.load(qml);
    if (!card)
        return nullptr;
    scene.window.resize(int(card->implicitWidth()), int(card->implicitHeight()));
    scene.window.show();
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. The wait matters since a window that is not exposed yet may not
    // take input.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    return card;
}

}

// Covers how the lead, the reason and the browser's name are put together, including when one of
// them is left out.
TEST(ToastTexts, TheDetailLineLeadsWithTheSource) {
    using ToastTexts::SourceKind;
    // The lead names the source in bold and is dropped when the reason already names the app:
    // "always from Slack" stands alone, while "signed in here" becomes "from Slack · signed in
    // here".
    const struct {
        const char* why;
        SourceKind source;
        const char* app;
        const char* detail;
    } cases[] = {
        {"", SourceKind::copied, "", "**copied link** · Chrome"},
        {"your rule", SourceKind::none, "", "your rule"},
        {"", SourceKind::none, "", "Chrome"},
        {"always from Slack", SourceKind::app, "Slack", "always from Slack"},
        {"signed in here", SourceKind::app, "Slack", "**from Slack** · signed in here"},
        // The name is looked for as written.
        {"always from slack", SourceKind::app, "Slack", "**from Slack** · always from slack"},
        // Outside text stays as it is, markup and all.
        {"<b>x</b>", SourceKind::app, "<i>A</i>", "**from <i>A</i>** · <b>x</b>"},
    };
    // The browser is Chrome in every case, yet its name appears only where the reason is empty:
    // "your rule" replaces it.
    for (const auto& c : cases)
        EXPECT_EQ(joined(ToastTexts::detail(c.why, "Chrome", c.source, c.app)), c.detail) << c.why;
    // No reason and no browser name: only the lead.
    EXPECT_EQ(joined(ToastTexts::detail("", "", SourceKind::copied, "")), "**copied link** · ");
}

TEST(ToastTexts, ButtonsReasonsAndOffers) {
    // Only the Chromium family gets "Undo"; the other two are offered another profile instead,
    // though the key is the same for all.
    EXPECT_EQ(ToastTexts::undoLabel(Family::chromium), "Undo");
    EXPECT_EQ(ToastTexts::undoLabel(Family::firefox), "Other Profile");
    EXPECT_EQ(ToastTexts::undoLabel(Family::safari), "Other Profile");
    EXPECT_EQ(ToastTexts::undoKey(), "Ctrl+Z");
    EXPECT_EQ(ToastTexts::undoHint(), "Or press Ctrl+Z in the browser.");

    // Only the first character is raised and the rest is left alone, which is why "iPad notes"
    // becomes "IPad notes". An accented letter is raised too, and an empty text stays empty.
    EXPECT_EQ(ToastTexts::sentence("work is signed in there"), "Work is signed in there");
    EXPECT_EQ(ToastTexts::sentence("iPad notes"), "IPad notes");
    EXPECT_EQ(ToastTexts::sentence("élan"), "Élan");
    EXPECT_EQ(ToastTexts::sentence(""), "");

    // The first argument tells whether the link already went to the app. False offers the app for
    // later links; true explains what happened and offers the way back to the browser.
    EXPECT_EQ(ToastTexts::offer(false, "github.com", "Slack"),
              (ToastTexts::Offer{"github.com opened Slack",
                                 "Its links can go straight to the app, without a browser tab first.",
                                 "Open its links in Slack"}));
    EXPECT_EQ(ToastTexts::offer(true, "github.com", "Slack"),
              (ToastTexts::Offer{"Opened in Slack",
                                 "github.com says its app opens links like this one, so it went straight to Slack.",
                                 "Use the browser instead"}));
}

// Follows one card through its life: the first profile, a click on each part, a change of browser
// family, the keyboard, and at last no link. The counters are never reset, so each expected number
// includes the steps before it.
TEST(ToastViews, TheOpenedInCardNamesTheProfileAndOffersUndo) {
    Scene scene;
    // The profile is missing here because it is a C++ value; it is set as a property once the card
    // exists.
    QQuickItem* card = shown(scene, R"(ToastView {
        property int undos: 0
        property int closes: 0
        why: ""
        source: "copied"
        hasLink: true
        onUndo: undos++
        onClose: closes++
    })");
    ASSERT_TRUE(card);
    card->setProperty("profile", QVariant::fromValue(profileOf("Chrome", Family::chromium, "Work")));
    // The item is wider than the face that is seen, which starts 28 in from the left; the space
    // around it belongs to the toast but not to the card.
    EXPECT_EQ(card->implicitWidth(), 456);
    EXPECT_EQ(scene.find("face")->x(), 28);
    EXPECT_EQ(scene.find("title")->property("text").toString(), "Opened in Work");
    // With an empty reason the browser's name follows the lead, and the bold run has become a tag
    // for the rich text.
    EXPECT_EQ(scene.find("detail")->property("text").toString(), "<b>copied link</b> · Chrome");
    EXPECT_TRUE(scene.find("clipIcon")->isVisible());
    // "Dismiss" is listed although the pointer is not on the card, so assistive applications can
    // reach it without hovering.
    EXPECT_EQ(controls(scene.window), QStringList({"Undo (Or press Ctrl+Z in the browser.)", "Dismiss"}));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    EXPECT_EQ(misreportedControls(scene.window), QStringList());

    // The undo button runs undo only; a click elsewhere on the card closes it.
    QQuickItem* undo = scene.find("undo");
    // The point is taken from the button's own place in the scene, so the click still lands when
    // the layout changes.
    QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier,
                      undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
    EXPECT_EQ(card->property("undos").toInt(), 1);
    // The button must keep the click to itself; if it reached the card below, the toast would
    // close as well.
    EXPECT_EQ(card->property("closes").toInt(), 0);
    QQuickItem* title = scene.find("title");
    // Ten in from the left, where the title's words begin, and not in the middle, which may lie
    // past the end of a short text.
    QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier,
                      title->mapToScene(QPointF(10, title->height() / 2)).toPoint());
    EXPECT_EQ(card->property("closes").toInt(), 1);
    EXPECT_EQ(card->property("undos").toInt(), 1);
    // So does the round button, and an assistive application's press of it.
    EXPECT_TRUE(A11y::press(u"Dismiss", &scene.window));
    EXPECT_EQ(card->property("closes").toInt(), 2);

    // Another browser family can only ask again; the key is the same.
    card->setProperty("profile", QVariant::fromValue(profileOf("Firefox", Family::firefox, "Home")));
    // The label follows the profile on a card that is already shown, without loading it again.
    EXPECT_EQ(scene.find("undo")->property("text").toString(), "Other Profile");
    EXPECT_EQ(scene.find("undo")->findChild<QQuickItem*>("pillKey")->property("text").toString(), "Ctrl+Z");
    EXPECT_TRUE(A11y::press(u"Other Profile", &scene.window));
    EXPECT_EQ(card->property("undos").toInt(), 2);

    // With the keyboard, the card answers its key too.
    scene.window.requestActivate();
    // Needs the window to be active, as requested just before, since shortcuts are delivered to
    // the active window. This is the third undo, after the mouse and the assistive press.
    QTest::keyClick(&scene.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(card->property("undos").toInt(), 3);

    // A switch to an open tab has no link: nothing to undo.
    card->setProperty("hasLink", false);
    EXPECT_FALSE(scene.find("undo")->isVisible());
    // A hidden button must also leave the accessibility walk, or it could still be pressed there.
    EXPECT_EQ(controls(scene.window), QStringList({"Dismiss"}));
}

// Tells two areas apart: "inside" covers the whole toast with its margin, while "hover" covers the
// card alone and is what brings up the close button.
TEST(ToastViews, TheCloseButtonShowsWhileThePointerIsOnTheCard) {
    Scene scene;
    QQuickItem* card = shown(scene, R"(ToastView { why: "your rule" })");
    ASSERT_TRUE(card);
    QQuickItem* dismiss = scene.find("dismiss");
    EXPECT_FALSE(dismiss->property("shown").toBool());
    // The face starts at 28, so the button begins 5 outside the card's left edge and hangs over
    // its corner.
    EXPECT_EQ(dismiss->position(), QPointF(23, 23));
    QTest::mouseMove(&scene.window, QPoint(100, 50));
    EXPECT_TRUE(card->property("hover").toBool());
    EXPECT_TRUE(card->property("inside").toBool());
    EXPECT_TRUE(dismiss->property("shown").toBool());
    // The margin is the toast's but not the card's.
    QTest::mouseMove(&scene.window, QPoint(5, 5));
    // Coming back to the margin ends the hover but not "inside", so the two must not be merged
    // into one property.
    EXPECT_FALSE(card->property("hover").toBool());
    EXPECT_TRUE(card->property("inside").toBool());
    EXPECT_FALSE(dismiss->property("shown").toBool());
}

// Names and reasons come from outside and may hold markup. The title avoids the problem by being
// plain text; the detail line needs tags for its bold lead, so there the outside parts are
// escaped.
TEST(ToastViews, DetailsKeepOutsideTextPlain) {
    Scene scene;
    QQuickItem* card = scene.load(R"(ToastView { why: "<b>x</b> & y"; source: "app"; sourceName: "Slack" })");
    ASSERT_TRUE(card);
    card->setProperty("profile", QVariant::fromValue(profileOf("Chrome", Family::chromium, "<i>W</i>")));
    EXPECT_EQ(scene.find("title")->property("text").toString(), "Opened in <i>W</i>");
    EXPECT_EQ(scene.find("title")->property("textFormat").toInt(), int(Qt::PlainText));
    // Only the lead's own tags stay real; the angle brackets and the ampersand of the reason
    // arrive as entities, so they are drawn as written.
    EXPECT_EQ(scene.find("detail")->property("text").toString(), "<b>from Slack</b> · &lt;b&gt;x&lt;/b&gt; &amp; y");
    // An app without an icon shows no glyph.
    EXPECT_FALSE(scene.find("appIcon")->isVisible());
    // The clip belongs to a copied link, and the source here is an app.
    EXPECT_FALSE(scene.find("clipIcon")->isVisible());
}

// With fewer colours each card takes one blue whatever the profile or the appearance; with full
// colours the cards that know a profile take its colour.
TEST(ToastViews, CardColoursFollowTheModeAndTheProfile) {
    Scene scene;
    scene.load(R"(Item {
        ToastView { objectName: "opened" }
        KeptToastView { objectName: "kept" }
        AppOfferView { objectName: "offer" }
    })");
    const ProfileValue work = profileOf("Chrome", Family::chromium, "Work", 0xE13F2F);
    scene.find("opened")->setProperty("profile", QVariant::fromValue(work));
    scene.find("kept")->setProperty("here", QVariant::fromValue(work));
    // Reads the property anew on each call, so the same name can be asked again after the mode or
    // the appearance has changed.
    const auto colour = [&](const char* name) { return scene.find(name)->property("color").value<QColor>(); };
    // The face keeps the accent's light blue in the dark too, under the toast's white text.
    const QColor fewerBlue = Colours::toastFace.resolved(Appearance{});
    // Both are resolved for the default appearance, which pins the face to the accent's light
    // value before the loop tries the dark one.
    EXPECT_EQ(fewerBlue, Colours::accent.resolved(Appearance{}));
    for (const bool dark : {false, true}) {
        Theme::force(Appearance{dark});
        // Made inside the loop so that it ends with each pass and does not overlap the full mode
        // set further down.
        ScopedMode fewer(ColourMode::fewer);
        EXPECT_EQ(colour("opened"), fewerBlue) << dark;
        EXPECT_EQ(colour("kept"), fewerBlue) << dark;
        EXPECT_EQ(colour("offer"), fewerBlue) << dark;
    }
    // Lifts the forced appearance; without this, the dark one from the last pass would stay for
    // the rest of the test.
    Theme::force(std::nullopt);
    ScopedMode full(ColourMode::full);
    // Worked out for the current appearance, the one the cards use as well; a fixed appearance
    // could give another shade.
    const QColor ownColour = profileColour(*work.profile(), ColourMode::full, Theme::appearance());
    EXPECT_EQ(colour("opened"), ownColour);
    EXPECT_EQ(colour("kept"), ownColour);
    // The offer is about a site and an app and has no profile, so it keeps the blue even with full
    // colours.
    EXPECT_EQ(colour("offer"), fewerBlue);
    // The card is black moved 70 % toward its colour.
    QQuickItem* face = scene.find("opened")->findChild<QQuickItem*>("face");
    // Each channel is multiplied by 0.7, so one of 200 would become 140. Both sides are compared
    // through rgb(), which rounds to 8 bits and leaves the alpha out.
    EXPECT_EQ(face->property("color").value<QColor>().rgb(),
              QColor::fromRgbF(ownColour.redF() * 0.7f, ownColour.greenF() * 0.7f, ownColour.blueF() * 0.7f).rgb());
}

// The card names two profiles: "here", where the link stayed and which the title uses, and
// "instead", which the move button offers.
TEST(ToastViews, TheKeptCardOffersTheOtherProfileAndSilence) {
    Scene scene;
    QQuickItem* card = shown(scene, R"(KeptToastView {
        property int moves: 0
        property int silences: 0
        why: "work is signed in there"
        onMove: moves++
        onSilence: silences++
    })");
    ASSERT_TRUE(card);
    card->setProperty("here", QVariant::fromValue(profileOf("Chrome", Family::chromium, "Home")));
    card->setProperty("instead", QVariant::fromValue(profileOf("Chrome", Family::chromium, "Work")));
    EXPECT_EQ(scene.find("title")->property("text").toString(), "Kept in Home");
    // The reason was passed in lower case; the card turns it into a sentence with a capital.
    EXPECT_EQ(scene.find("line")->property("text").toString(), "Work is signed in there");
    EXPECT_EQ(controls(scene.window), QStringList({"Open in Work", "Don't show again", "Dismiss"}));
    EXPECT_EQ(scene.find("silence")->property("tip").toString(), "Turn it back on in Settings › Extension");
    EXPECT_TRUE(A11y::press(u"Open in Work", &scene.window));
    EXPECT_TRUE(A11y::press(u"Don't show again", &scene.window));
    // Each button was pressed once, so one count each shows that neither sets off the other's
    // handler.
    EXPECT_EQ(card->property("moves").toInt(), 1);
    EXPECT_EQ(card->property("silences").toInt(), 1);
    // The move button starts under the text column.
    EXPECT_EQ(scene.find("move")->mapToItem(scene.find("face"), QPointF()).x(), 14 + 48);
}

// One view serves both directions. It starts as an offer, and setting "kind" to "opened" swaps the
// title, the line and the button on the same card.
TEST(ToastViews, TheAppOfferCardOffersOrReturns) {
    Scene scene;
    QQuickItem* card = shown(scene, R"(AppOfferView {
        property int acts: 0
        site: "github.com"
        appName: "Slack"
        onAct: acts++
    })");
    ASSERT_TRUE(card);
    EXPECT_EQ(scene.find("title")->property("text").toString(), "github.com opened Slack");
    EXPECT_EQ(controls(scene.window), QStringList({"Open its links in Slack", "Dismiss"}));
    EXPECT_EQ(scene.find("act")->property("tip").toString(), "Change it later in Settings › Links › Desktop apps");
    card->setProperty("kind", "opened");
    EXPECT_EQ(scene.find("title")->property("text").toString(), "Opened in Slack");
    EXPECT_EQ(scene.find("line")->property("text").toString(),
              "github.com says its app opens links like this one, so it went straight to Slack.");
    // Both kinds report through the same act signal, so whoever handles it has to know which kind
    // the card was showing.
    EXPECT_TRUE(A11y::press(u"Use the browser instead", &scene.window));
    EXPECT_EQ(card->property("acts").toInt(), 1);
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    EXPECT_EQ(misreportedControls(scene.window), QStringList());
}

// Samples the image at a few points rather than comparing it whole, so that small differences in
// the blur do not matter.
TEST(CardShadow, ABlurredCardInItsColour) {
    const QColor colour(35, 96, 208, 128);
    const QImage image = CardShadow::image(QSize(100, 40), 16, 13, colour);
    const int pad = 20;
    // The padding is added on both sides: 100 + 2 × 20 is 140, and 40 + 2 × 20 is 80.
    ASSERT_EQ(image.size(), QSize(140, 80));
    // Solid in the middle, fading past the edge, clear at the image's border.
    const QColor middle = image.pixelColor(70, 40);
    // The centre of the 140 by 80 image, far enough from the edges to keep the full alpha of 128
    // and the given colour, but for rounding.
    EXPECT_NEAR(middle.alpha(), 128, 2);
    EXPECT_NEAR(middle.blue(), 208, 3);
    EXPECT_NEAR(middle.red(), 35, 3);
    // The card's left edge, at half its height. The blur has to spread over it, so the alpha there
    // lies between clear and the solid 128.
    const int edge = image.pixelColor(pad, 40).alpha();
    EXPECT_GT(edge, 20);
    EXPECT_LT(edge, 110);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Kept: the same size and colour come back without being worked out again.
    EXPECT_EQ(CardShadow::image(QSize(100, 40), 16, 13, colour).constBits(), image.constBits());
}

// Fills the cards with names too long for them and checks two things: that nothing sticks out of
// the face, and that the text was really cut and did not merely happen to fit.
TEST(ToastViews, LongNamesAreCutToOneLineInsideTheCard) {
    Scene scene;
    QQuickItem* root = scene.load(R"(Column {
        ToastView { objectName: "opened"; why: "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty"; hasLink: true }
        KeptToastView { objectName: "kept" }
        AppOfferView { objectName: "offer"; site: "github.com"; appName: "Slack with a name that goes on and on and on" }
    })");
    ASSERT_TRUE(root);
    const QString longName = "Work with a very long name that does not fit at all";
    scene.find("opened")->setProperty("profile", QVariant::fromValue(profileOf("Chrome", Family::chromium, longName)));
    scene.find("kept")->setProperty("here", QVariant::fromValue(profileOf("Chrome", Family::chromium, "Home")));
    scene.find("kept")->setProperty("instead", QVariant::fromValue(profileOf("Chrome", Family::chromium, longName)));
    // Sized to the whole column and then shown, because the frames and the "truncated" values
    // below depend on a finished layout.
    scene.window.resize(int(root->implicitWidth()), int(root->implicitHeight()));
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));

    for (const char* name : {"opened", "kept", "offer"}) {
        QQuickItem* card = scene.find(name);
        // Each card has a face of the same name, so it is looked up within its card and not in the
        // scene.
        QQuickItem* face = card->findChild<QQuickItem*>("face");
        const QRectF inside = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
        // Every button and text stays on the card.
        for (QQuickItem* item : card->findChildren<QQuickItem*>()) {
            // Left out are hidden items, unnamed inner parts and the face itself, as well as the
            // shadow, which spreads past the card, and the close button, which hangs over its
            // corner.
            if (!item->isVisible() || item->objectName().isEmpty() || item == face || item->objectName() == "shadow"
                || item->objectName() == "dismiss")
                continue;
            const QRectF frame = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // The check has no tolerance, but a frame that ends exactly on the face's edge still
            // counts as inside.
            EXPECT_TRUE(inside.contains(frame)) << name << " " << item->objectName().toStdString();
        }
    }
    EXPECT_TRUE(scene.find("opened")->findChild<QQuickItem*>("title")->property("truncated").toBool());
    QQuickItem* detail = scene.find("opened")->findChild<QQuickItem*>("detail");
    // Unlike the title, the detail line may wrap once; the twenty words need more than that, so it
    // is cut at the end of its second line.
    EXPECT_EQ(detail->property("lineCount").toInt(), 2);
    EXPECT_TRUE(detail->property("truncated").toBool());
    // The long text sits in the label within the button, "Open in" and the profile's name here and
    // the app's name in the next line, so the label is what must be cut.
    EXPECT_TRUE(scene.find("move")->findChild<QQuickItem*>("pillText")->property("truncated").toBool());
    EXPECT_TRUE(scene.find("act")->findChild<QQuickItem*>("pillText")->property("truncated").toBool());
}
