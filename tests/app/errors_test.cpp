// The error report: the box's text rule, and errors escaping real event handlers.
#include "support.h"

#include "common/errorreport.h"
#include "main_form.h"
#include "media/media_error.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ErrorBox, FullStopWhenTheLastCharacterSortsAfterTheDot)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"List index out of bounds (-1)", "List index out of bounds (-1)"}, // ')' sorts before '.'
        {"Cannot open \"clip.avi\": Invalid data found when processing input",
         "Cannot open \"clip.avi\": Invalid data found when processing input."},
        {"Already ends with a full stop.", "Already ends with a full stop."},
        {"Unable to write to /home/me/.config/velmora.INI", "Unable to write to /home/me/.config/velmora.INI."},
        {"Ends in a digit 7", "Ends in a digit 7."},
        {"Ends in a slash /", "Ends in a slash /."},         // '/' is the character after '.'
        {"Ends in a dash -", "Ends in a dash -"},           // '-' comes just before '.'
        {"Ends in a comma,", "Ends in a comma,"},
        {"Question?", "Question?."},                        // '?' sorts after '.'
        {"Exclamation!", "Exclamation!"},
        {"Trailing space ", "Trailing space "},
        {"Quoted \"name\"", "Quoted \"name\""},             // '"' sorts before '.'
        {"Brackets [x]", "Brackets [x]."},
        {"Ellipsis\xE2\x80\xA6", "Ellipsis\xE2\x80\xA6."},  // anything outside ASCII sorts after '.'
        {"Umlaut \xC3\xBC", "Umlaut \xC3\xBC."},
        {"Emoji \xF0\x9F\x8E\xAC", "Emoji \xF0\x9F\x8E\xAC."},
        {".", "."},
        {"", ""}, // nothing sorts after '.' in an empty text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
    }
}

class Handlers : public ::testing::Test {
protected:
    void TearDown() override { apptest::takeErrorBoxes(); }
};

// An error that escapes a handler ends that handler where it arose, shows the box once, and the
// program goes on handling events, the same kind of event included.
TEST_F(Handlers, ErrorEndsTheHandlerAndTheProgramGoesOn)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->setGeometry(10, 10, 80, 25);
    int started = 0;
    int finished = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&] {
        ++started;
        if (started <= 2) throw VelmoraError(QStringLiteral("List index out of bounds (%1)").arg(-started));
        ++finished;
    });
    ASSERT_TRUE(testsupport::showAndWait(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(apptest::takeErrorBoxes(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    // The button is not left pressed, and clicks keep working.
    EXPECT_FALSE(button->isDown());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(apptest::takeErrorBoxes(), QStringList{QStringLiteral("List index out of bounds (-2)")});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, 3);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(apptest::takeErrorBoxes().isEmpty());
}

// Every road into a handler goes through the report: timers, queued calls, key events; engine
// errors and errors of other kinds alike.
TEST_F(Handlers, EveryEventKindAndErrorKindIsReported)
{
    QWidget window;
    ASSERT_TRUE(testsupport::showAndWait(&window));
    QTimer::singleShot(0, &window, [] { throw velmora::media::MediaError("Cannot open \"a.avi\": Invalid data found when processing input"); });
    QMetaObject::invokeMethod(&window, [] { throw std::runtime_error("queued call failed"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&window, [] { throw 42; }, Qt::QueuedConnection);
    bool after = false;
    QTimer::singleShot(20, &window, [&] { after = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return after; }));
    EXPECT_EQ(apptest::takeErrorBoxes(),
              (QStringList{QStringLiteral("Cannot open \"a.avi\": Invalid data found when processing input."),
                           QStringLiteral("queued call failed."), QStringLiteral("Unknown error.")}));
}

// A real handler of the control panel: a double click on the play list with no entry selected
// raises the list's index error; the box shows it without a full stop (it ends in ")"), and the
// window goes on.
TEST_F(Handlers, PlayListDoubleClickWithoutSelection)
{
    auto window = std::make_unique<TfMain>();
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    QTest::mouseDClick(form(window)->lbPlayList->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(apptest::takeErrorBoxes(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    EXPECT_TRUE(window->isVisible());
    QTest::mouseDClick(form(window)->lbPlayList->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(apptest::takeErrorBoxes(), QStringList{QStringLiteral("List index out of bounds (-1)")});
}

} // namespace
