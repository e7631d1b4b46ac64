// The control panel as it starts: every component, the keyboard, the anchors and size limits, and
// what a user sees of texts and glyphs.
#include "support.h"

#include "main_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Anchors: which edges of the parent a control keeps its distance to besides left and top.
enum Anchor { None = 0, Right = 1, Bottom = 2 };

// One row of the layout table. EveryComponentAsItStarts checks a whole row;
// AnchorsFollowResizeAndLimitsHold uses only the rows that move or grow, and only their geometry.
struct Component {
    const char* name;
    const char* kind;
    const char* parent;
    // A width of -1 marks a control sized to its caption: only its position is checked, as for
    // Label3 at (8, 120).
    QRect place;              // designed, in the parent's client coordinates at 452 × 180
    int anchors;              // Right: moves with the right edge; Right|Stretch below: grows
    // Not to be combined with Right: expectedPlace would then shift the control by the extra width
    // and widen it as well. Rows that stretch therefore carry None or Bottom.
    bool stretchWidth;        // keeps both left and right distances
    // nullopt skips the text check, while kNoText demands that the control has no text.
    std::optional<QString> text;
    // As isVisible() reports it, which is true only once the ancestors are shown too; the window
    // has to be on screen before the comparison.
    bool visible;
    bool enabled;
};

// Must stay above kComponents: both are initialized at run time, in the order they stand in, and
// the table copies this string.
const QString kNoText;

// The designed layout; links keep their place and are sized to their captions.
const Component kComponents[] = {
    {"Bevel13", "QFrame", "TfMain", {180, 56, 154, 23}, None, false, std::nullopt, true, true},
    {"sbPlay", "QToolButton", "TfMain", {78, 88, 23, 22}, None, false, kNoText, true, false},
    {"sbPause", "QToolButton", "TfMain", {78, 88, 23, 22}, None, false, kNoText, false, false},
    {"lTotalTime", "QLabel", "TfMain", {235, 57, 98, 20}, None, false, QStringLiteral("--:--:--:--"), true, true},
    {"Label6", "QLabel", "TfMain", {184, 60, 49, 13}, None, false, QStringLiteral("Total time:"), true, true},
    {"Label1", "QLabel", "TfMain", {9, 31, 43, 13}, None, false, QStringLiteral("Video file"), true, true},
    {"Label2", "QLabel", "TfMain", {11, 56, 37, 13}, None, false, QStringLiteral("Frames:"), true, true},
    {"sbFrameDec", "QToolButton", "TfMain", {-10, 48, 20, 20}, None, false, QStringLiteral("-"), false, true},
    {"sbFrameAdd", "QToolButton", "TfMain", {65, 48, 20, 20}, None, false, QStringLiteral("+"), false, true},
    {"sbNextFrame", "QToolButton", "TfMain", {126, 88, 23, 22}, None, false, kNoText, true, false},
    {"sbPrevVideo", "QToolButton", "TfMain", {180, 88, 23, 22}, None, false, kNoText, true, false},
    {"sbNextVideo", "QToolButton", "TfMain", {204, 88, 23, 22}, None, false, kNoText, true, false},
    {"sbPrevFrame", "QToolButton", "TfMain", {102, 88, 23, 22}, None, false, kNoText, true, false},
    {"sbStop", "QToolButton", "TfMain", {54, 88, 23, 22}, None, false, kNoText, true, false},
    {"fFrames", "QLabel", "TfMain", {50, 57, 12, 13}, None, false, QStringLiteral("60"), true, true},
    {"Label3", "QLabel", "TfMain", {8, 120, -1, -1}, None, false, std::nullopt, true, true},
    {"Label4", "QLabel", "TfMain", {8, 136, -1, -1}, None, false, std::nullopt, true, true},
    {"Label5", "QLabel", "TfMain", {8, 152, -1, -1}, None, false, std::nullopt, true, true},
    {"Label8", "QLabel", "TfMain", {200, 120, -1, -1}, None, false, std::nullopt, true, true},
    {"Label9", "QLabel", "TfMain", {200, 136, -1, -1}, None, false, std::nullopt, true, true},
    {"btnOpen", "QPushButton", "TfMain", {279, 28, 55, 21}, None, false, QStringLiteral("Open"), true, true},
    {"Edit1", "QLineEdit", "TfMain", {54, 29, 223, 19}, None, false, kNoText, true, true},
    {"lbPlayList", "QListWidget", "TfMain", {344, 24, 108, 156}, Bottom, true, std::nullopt, true, true},
    {"cbFrames", "QComboBox", "TfMain", {-7, 80, 57, 21}, None, false, kNoText, false, true},
    {"cbClick", "QCheckBox", "TfMain", {236, 81, 45, 17}, None, false, QStringLiteral("Zoom"), true, true},
    {"tbFrameRate", "QSlider", "TfMain", {66, 56, 107, 25}, None, false, std::nullopt, true, true},
    {"cbLoop", "QCheckBox", "TfMain", {236, 97, 53, 17}, None, false, QStringLiteral("Loop"), true, true},
    {"PanelCaption", "QFrame", "TfMain", {0, 0, 452, 22}, None, true, std::nullopt, true, true},
    {"sbClose", "QToolButton", "PanelCaption", {433, 2, 17, 17}, Right, false, kNoText, true, true},
    {"sbHelp", "QToolButton", "PanelCaption", {416, 2, 17, 17}, Right, false, kNoText, true, true},
    {"sbMinimize", "QToolButton", "PanelCaption", {399, 2, 17, 17}, Right, false, kNoText, true, true},
    {"Panel1", "QFrame", "PanelCaption", {0, 0, 398, 22}, None, true, std::nullopt, true, true},
    {"Label7", "QLabel", "Panel1", {24, 3, 161, 16}, None, false, QStringLiteral("Velmora"), true, true},
    {"Image1", "QLabel", "Panel1", {4, 3, 16, 16}, None, false, std::nullopt, true, true},
};

// Reads the text through the first base class that fits, so push buttons, tool buttons and check
// boxes all go through QAbstractButton. A kind not listed gives a null string, which compares
// equal to an empty one; a new kind with text needs a line here.
QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return {};
}

// Where a component should be in a client area of `client`, its anchors applied.
QRect expectedPlace(const Component& c, QSize client)
{
    // Growth over the designed client size. Both may be negative: the outer minimum height of 180
    // includes the frame, so a frame taking 20 pixels of height leaves 160, dh is -20 and
    // lbPlayList shrinks from 156 to 136.
    const int dw = client.width() - 452;
    const int dh = client.height() - 180;
    QRect r = c.place;
    // At 700 × 400, dw is 248 and dh is 220: sbClose moves from x 433 to 681, and lbPlayList grows
    // from 108 × 156 to 356 × 376. The growth of the window also holds for children of
    // PanelCaption, because that panel stretches with it.
    if (c.anchors & Right) r.translate(dw, 0);
    // setWidth and setHeight leave the top left corner alone, which keeps the left and top
    // distances.
    if (c.stretchWidth) r.setWidth(r.width() + dw);
    if (c.anchors & Bottom) r.setHeight(r.height() + dh);
    return r;
}

// GoogleTest builds a new fixture for each test, so every test gets a fresh TfMain and no resize,
// focus or enabled state carries over.
class Layout : public ::testing::Test {
protected:
    // The window is only built here; each test shows it itself and stops if that fails.
    void SetUp() override { window = std::make_unique<TfMain>(errors); }
    void TearDown() override { window.reset(); }
    // Searches by object name through all levels, so Label7 is found inside Panel1 inside
    // PanelCaption. The result is null if no child has both the name and the type.
    template <typename T = QWidget> T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    // Declared before window, so that it is destroyed after the window it was handed to.
    testsupport::RecordedErrors errors;
    std::unique_ptr<TfMain> window;
};

TEST_F(Layout, EveryComponentAsItStarts)
{
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    // Places are judged at the size the window really took: if it starts 4 pixels wider than
    // designed, sbClose is expected at 437 and not at 433.
    const QSize client = window->size();
    for (const Component& c : kComponents) {
        SCOPED_TRACE(c.name);
        QWidget* widget = find(c.name);
        ASSERT_NE(widget, nullptr);
        // The name must match exactly: a subclass with its own Q_OBJECT would report its own name
        // and fail here.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        ASSERT_NE(widget->parentWidget(), nullptr);
        // Geometry is relative to the parent, so the numbers in the table mean something only
        // under the right one.
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent));
        const QRect expected = expectedPlace(c, client);
        if (c.place.width() < 0) {
            EXPECT_EQ(widget->pos(), expected.topLeft());
        } else {
            EXPECT_EQ(widget->geometry(), expected);
        }
        if (c.text) {
            EXPECT_EQ(textOf(widget), *c.text);
        }
        EXPECT_EQ(widget->isVisible(), c.visible);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        // Clicking one of these buttons must not take the keyboard focus from the control that has
        // it.
        if (qstrncmp(c.name, "sb", 2) == 0) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
    }
    // The window's own start: designed client size (or wider, where the frame is thinner than the
    // designed one and the outer minimum of 460 pixels takes over).
    EXPECT_GE(client.width(), 452);
    EXPECT_GE(client.height(), 180);
    EXPECT_EQ(window->windowTitle(), QLatin1String("Velmora"));
    // Minimizing goes through sbMinimize in the panel's own caption instead.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Values the other handlers start from.
    EXPECT_EQ(form(window)->tbFrameRate->value(), 25);
    EXPECT_EQ(form(window)->tbFrameRate->minimum(), 1);
    EXPECT_EQ(form(window)->tbFrameRate->maximum(), 60);
    EXPECT_EQ(form(window)->tbFrameRate->pageStep(), 5);
    EXPECT_EQ(form(window)->tbFrameRate->tickInterval(), 10);
    EXPECT_EQ(form(window)->tbFrameRate->orientation(), Qt::Horizontal);
    EXPECT_FALSE(form(window)->cbClick->isChecked());
    EXPECT_FALSE(form(window)->cbLoop->isChecked());
    EXPECT_TRUE(form(window)->Edit1->isReadOnly());
    EXPECT_EQ(form(window)->lbPlayList->count(), 0);
    // Asserted, since the loop below reads exactly 25 entries, "1" to "25".
    ASSERT_EQ(form(window)->cbFrames->count(), 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(form(window)->cbFrames->itemText(i), QString::number(i + 1));
    EXPECT_TRUE(form(window)->cbFrames->isEditable());
    // The edit field starts empty although the list has entries.
    EXPECT_EQ(form(window)->cbFrames->currentText(), QString());
    EXPECT_EQ(form(window)->sbClose->toolTip(), QLatin1String("Close"));
    EXPECT_EQ(form(window)->sbHelp->toolTip(), QLatin1String("Help"));
    EXPECT_EQ(form(window)->sbMinimize->toolTip(), QLatin1String("Minimize"));
    // Caption buttons are flat until the pointer is over them, while the transport buttons keep a
    // raised face.
    EXPECT_TRUE(form(window)->sbClose->autoRaise());
    EXPECT_FALSE(form(window)->sbPlay->autoRaise());
    // Without this a label does not paint its Window colour, and the palette entry checked next
    // would not show.
    EXPECT_TRUE(form(window)->lTotalTime->autoFillBackground());
    EXPECT_EQ(form(window)->lTotalTime->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(form(window)->PanelCaption->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    // Item views fill their background from Base, not from Window.
    EXPECT_EQ(form(window)->lbPlayList->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(form(window)->Label7->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(form(window)->Label7->font().bold());
    // pixelSize() is -1 for a font set in points, so this also checks that text does not scale
    // with the screen's resolution while the controls keep fixed sizes.
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_EQ(form(window)->lTotalTime->font().pixelSize(), 19);
}

TEST_F(Layout, TabOrderAndFirstFocus)
{
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    window->activateWindow();
    // Activation is only a request to the window manager. Until it is granted focusWidget() can be
    // null, and the key clicks below need a widget to go to.
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == form(window)->btnOpen; }));
    // Starts with the control after btnOpen, which has the focus by now, and runs one step past
    // btnOpen to show that the order wraps round.
    const QWidget* cycle[] = {form(window)->lbPlayList, form(window)->cbClick, form(window)->tbFrameRate, form(window)->cbLoop,
                              form(window)->btnOpen, form(window)->lbPlayList};
    for (const QWidget* next : cycle) {
        // Each key goes to whatever has the focus at that moment, so one wrong step makes the
        // later ones fail too; the first failure is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << "after Tab: " << qPrintable(QApplication::focusWidget()->objectName());
    }
    // Goes on from lbPlayList, where the forward loop ended, so the first step back wraps to
    // btnOpen.
    const QWidget* backwards[] = {form(window)->btnOpen, form(window)->cbLoop, form(window)->tbFrameRate};
    for (const QWidget* previous : backwards) {
        // Qt delivers Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), previous);
    }
    // Only the Tab bit is tested; focus by mouse click is left open.
    EXPECT_EQ(form(window)->Edit1->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(form(window)->PanelCaption->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form(window)->Panel1->focusPolicy(), Qt::NoFocus);
}

TEST_F(Layout, AnchorsFollowResizeAndLimitsHold)
{
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    // Larger, then smaller again, then wide but only 10 pixels higher than designed, so growing
    // and shrinking are both covered and the two directions change independently.
    for (const QSize size : {QSize(700, 400), QSize(520, 260), QSize(1000, 190)}) {
        window->resize(size);
        ASSERT_TRUE(testsupport::waitForWindowManager(window.get()));
        // Asserted because the expected places are worked out from this size, not from the one the
        // window has.
        ASSERT_EQ(window->size(), size);
        for (const Component& c : kComponents) {
            if (c.anchors == None && !c.stretchWidth) continue;
            SCOPED_TRACE(c.name);
            EXPECT_EQ(find(c.name)->geometry(), expectedPlace(c, size));
        }
    }
    // Smaller than the limits: the window stops at an outer 460 × 180, frame included.
    window->resize(200, 60);
    ASSERT_TRUE(testsupport::waitForWindowManager(window.get()));
    EXPECT_EQ(window->frameGeometry().width(), 460);
    EXPECT_EQ(window->frameGeometry().height(), 180);
    for (const Component& c : kComponents) {
        if (c.anchors == None && !c.stretchWidth) continue;
        SCOPED_TRACE(c.name);
        // Takes the actual client size, as the limits fix only the outer one and the frame decides
        // what is left.
        EXPECT_EQ(find(c.name)->geometry(), expectedPlace(c, window->size()));
    }
}

// Text of a fixed-size control must fit it in the font it shows: nothing clipped.
TEST_F(Layout, TextsFitAndGlyphsShow)
{
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    // Label1 is left out, as it may wrap and is measured on its own below.
    for (QLabel* label : {form(window)->lTotalTime, form(window)->Label6, form(window)->Label2, form(window)->fFrames, form(window)->Label7}) {
        SCOPED_TRACE(qPrintable(label->objectName()));
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
        // height() is the ascent and descent of the whole font, not the ink of this text, hence
        // one pixel of tolerance.
        EXPECT_LE(metrics.height(), label->height() + 1);
    }
    {
        // Word wrap is allowed, but the words must fit the label's height.
        const QFontMetrics metrics(form(window)->Label1->font());
        // The 1000 pixels of height leave room for any wrapping, so the result tells how much the
        // text really needs.
        const QRect needed = metrics.boundingRect(QRect(0, 0, form(window)->Label1->width(), 1000),
                                                  Qt::TextWordWrap, form(window)->Label1->text());
        EXPECT_LE(needed.height(), form(window)->Label1->height() + 1);
        // Wrapping does not break a single long word, which would stick out sideways.
        EXPECT_LE(needed.width(), form(window)->Label1->width());
    }
    // The label starts with dashes; a running time in digits needs its own check.
    EXPECT_LE(QFontMetrics(form(window)->lTotalTime->font()).horizontalAdvance(QStringLiteral("00:00:00:00")),
              form(window)->lTotalTime->width());
    for (QCheckBox* box : {form(window)->cbClick, form(window)->cbLoop}) {
        SCOPED_TRACE(qPrintable(box->text()));
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The style knows how much the indicator and its gap take: of the 45 pixels of cbClick
        // only the rest is there for the text.
        const QRect textArea = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), textArea.width());
    }
    // The 8 pixels are kept for the button's edges, which leaves 47 of 55 for the caption.
    EXPECT_LE(QFontMetrics(form(window)->btnOpen->font()).horizontalAdvance(form(window)->btnOpen->text()) + 8,
              form(window)->btnOpen->width());

    // What the screen shows: glyphs drawn where their buttons are.
    ASSERT_TRUE(testsupport::settle());
    const QImage shot = testsupport::onScreen(window.get());
    shot.save(QStringLiteral(VELMORA_APP_TEST_OUTPUT "/main-window.png"));
    // Counts matching pixels of a widget in the first picture. It maps the widget to window
    // coordinates, so the picture must start at the window's client corner with one image pixel
    // per widget pixel.
    const auto count = [&](QWidget* widget, const std::function<bool(QColor)>& match) {
        const QRect r(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside, hence <=; a 23 × 22 button
        // gives 506 pixels.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += match(shot.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Each channel may lie between 113 and 143.
    const auto grey = [](QColor c) { return qAbs(c.red() - 0x80) < 16 && qAbs(c.green() - 0x80) < 16 && qAbs(c.blue() - 0x80) < 16; };
    const auto white = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    const auto dark = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    const auto light = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    // Disabled transport buttons show their own grey copies, the others Qt's greyed glyphs.
    EXPECT_GE(count(form(window)->sbStop, grey), 20);
    EXPECT_GE(count(form(window)->sbPlay, grey), 10);
    for (QToolButton* button : {form(window)->sbNextFrame, form(window)->sbPrevFrame, form(window)->sbNextVideo, form(window)->sbPrevVideo}) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        // Samples the face 3 pixels in from the left edge at half height. The glyph is then sought
        // by its contrast to the face, since the shade of a greyed glyph is up to Qt.
        const QColor face = shot.pixelColor(button->mapTo(window.get(), QPoint(3, button->height() / 2)));
        EXPECT_GE(count(button, [&](QColor c) { return qAbs(c.lightness() - face.lightness()) > 40; }), 6);
    }
    for (QToolButton* button : {form(window)->sbClose, form(window)->sbHelp, form(window)->sbMinimize}) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        // A caption button has 17 × 17 = 289 pixels; the minimums stay well below that, as
        // smoothed edges count as neither colour.
        EXPECT_GE(count(button, white), 10);
        EXPECT_GE(count(button, grey), 100);
    }
    EXPECT_GE(count(form(window)->Image1, light), 25);
    EXPECT_GE(count(form(window)->Image1, dark), 150);
    // The caption's title in white on grey.
    EXPECT_GE(count(form(window)->Label7, white), 30);

    // Enabled, the play button shows the green triangle and the stop button a black square.
    form(window)->sbPlay->setEnabled(true);
    // Set directly, without opening a clip: only the look of the enabled buttons matters here.
    form(window)->sbStop->setEnabled(true);
    ASSERT_TRUE(testsupport::settle());
    const QImage enabled = testsupport::onScreen(window.get());
    // As count, but on the second picture; count stays bound to the one taken while the buttons
    // were disabled.
    const auto countIn = [&](QWidget* widget, const std::function<bool(QColor)>& match) {
        const QRect r(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += match(enabled.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // The disabled grey also has green above 100, but its red and blue rule it out.
    EXPECT_GE(countIn(form(window)->sbPlay, [](QColor c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }), 20);
    EXPECT_GE(countIn(form(window)->sbStop, dark), 40);

    // Under the pointer a caption button shows its edge, and its white glyph stays on grey: a
    // face gone light left an almost invisible cross.
    for (QToolButton* button : {form(window)->sbClose, form(window)->sbHelp, form(window)->sbMinimize}) {
        SCOPED_TRACE(qPrintable(button->objectName()));
        const QPoint over = button->mapToGlobal(button->rect().center());
        int moved = -1;
        // Moves the real pointer, so that the hover state comes about through the X server as it
        // does for a user.
        testsupport::runTool(QStringLiteral("xdotool"), {"mousemove", QString::number(over.x()), QString::number(over.y())}, &moved);
        ASSERT_EQ(moved, 0) << "xdotool is needed to move the pointer";
        // underMouse() turns true when Qt has handled the pointer's arrival; the repaint comes
        // later, so the picture waits for settle() too.
        ASSERT_TRUE(testsupport::waitUntil([&] { return button->underMouse(); }));
        ASSERT_TRUE(testsupport::settle());
        // This picture is of the button alone, so its pixels are read from (0, 0) without mapping.
        const QImage hovered = testsupport::onScreen(button);
        // The edge and its shading take other greys than the strip's.
        const auto midGrey = [](QColor c) { return c.lightness() > 64 && c.lightness() < 192; };
        int whites = 0, greys = 0;
        for (int y = 0; y < hovered.height(); ++y)
            for (int x = 0; x < hovered.width(); ++x) {
                whites += white(hovered.pixelColor(x, y));
                greys += midGrey(hovered.pixelColor(x, y));
            }
        EXPECT_GE(whites, 10);
        // A light face would turn most of the 289 pixels white, far beyond what the glyph alone
        // takes.
        EXPECT_LE(whites, 60) << "the face is light under the pointer";
        EXPECT_GE(greys, 150);
    }
}

} // namespace
