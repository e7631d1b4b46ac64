// The error report: the box's text rule, and errors escaping real event handlers.
#include "support.h"

#include "clipmaker.h"
#include "common/errorreport.h"
#include "main_form.h"
#include "media/media_error.h"
#include "playback/videofrm.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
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
    testsupport::RecordedErrors errors;
};

// An error that a guarded handler raises ends that handler where it arose, shows the box once, and
// the program goes on handling events, the same kind of event included.
TEST_F(Handlers, ErrorEndsTheHandlerAndTheProgramGoesOn)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->setGeometry(10, 10, 80, 25);
    int started = 0;
    int finished = 0;
    QObject::connect(button, &QPushButton::clicked, &window, velmora::guard(errors, [&] {
        ++started;
        if (started <= 2) throw VelmoraError(QStringLiteral("List index out of bounds (%1)").arg(-started));
        ++finished;
    }));
    ASSERT_TRUE(testsupport::showAndWait(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(errors.take(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    // The button is not left pressed, and clicks keep working.
    EXPECT_FALSE(button->isDown());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(errors.take(), QStringList{QStringLiteral("List index out of bounds (-2)")});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(started, 3);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(errors.take().isEmpty());
}

// Engine errors and errors of other kinds alike, from signals with arguments, timers and queued
// calls; a failure raised again as the same occurrence is shown once, another occurrence again.
TEST_F(Handlers, EveryErrorKindIsReportedAndAnOccurrenceOnce)
{
    QWidget window;
    ASSERT_TRUE(testsupport::showAndWait(&window));
    using velmora::media::MediaError;
    const std::string cannot = "Cannot open \"a.avi\": Invalid data found when processing input";
    QTimer::singleShot(0, &window, velmora::guard(errors, [&] { throw MediaError(cannot, 7); }));
    QMetaObject::invokeMethod(&window, velmora::guard(errors, [&] { throw MediaError(cannot, 7); }), Qt::QueuedConnection);
    QMetaObject::invokeMethod(&window, velmora::guard(errors, [] { throw std::runtime_error("queued call failed"); }),
                              Qt::QueuedConnection);
    QMetaObject::invokeMethod(&window, velmora::guard(errors, [] { throw 42; }), Qt::QueuedConnection);
    QMetaObject::invokeMethod(&window, velmora::guard(errors, [&] { throw MediaError(cannot, 8); }), Qt::QueuedConnection);
    velmora::guard(errors, [](int n) { throw std::runtime_error("argument " + std::to_string(n)); })(5);
    bool after = false;
    QTimer::singleShot(20, &window, [&] { after = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return after; }));
    const QString shown = QString::fromStdString(cannot) + u'.';
    EXPECT_EQ(errors.take(), (QStringList{QStringLiteral("argument 5."), shown, QStringLiteral("queued call failed."),
                                          QStringLiteral("Unknown error."), shown}));
}

// A real handler of the control panel: a double click on the play list with no entry selected
// raises the list's index error; the box shows it without a full stop (it ends in ")"), and the
// window goes on.
TEST_F(Handlers, PlayListDoubleClickWithoutSelection)
{
    auto window = std::make_unique<TfMain>(errors);
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    QTest::mouseDClick(form(window)->lbPlayList->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(errors.take(), QStringList{QStringLiteral("List index out of bounds (-1)")});
    EXPECT_TRUE(window->isVisible());
    QTest::mouseDClick(form(window)->lbPlayList->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(errors.take(), QStringList{QStringLiteral("List index out of bounds (-1)")});
}

// A load started while another waits for the control (a double click during the first load's
// wait) fails: its box is shown once, the first load ends without a second box for the same
// failure, and neither sets the labels or the buttons of a clip that is not there.
TEST_F(Handlers, ANestedLoadThatFailsIsReportedOnce)
{
    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.avi"));
    {
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64 * 1024, 'x'));
    }
    velmora::testclips::ClipSpec good;
    good.frames = 20;
    const QString first = QString::fromStdString(velmora::testclips::fixtureClip(good));

    auto window = std::make_unique<TfMain>(errors);
    TfVideo video(errors);
    fVideo = &video;
    ASSERT_TRUE(testsupport::showAndWait(window.get()));
    form(window)->lbPlayList->addItems({first, broken});
    form(window)->lbPlayList->setCurrentRow(1);
    // The double click's handler runs while the first load waits: its load runs inside that wait.
    QTimer::singleShot(0, window.get(), velmora::guard(errors, [&] { window->lbPlayListDblClick(nullptr); }));
    velmora::guarded(errors, [&] { window->LoadClip(first); });
    ASSERT_TRUE(testsupport::settle());
    const QStringList shown = errors.take();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.first().contains(QLatin1String("broken.avi"))) << shown.first().toStdString();
    EXPECT_EQ(form(window)->lTotalTime->text(), QStringLiteral("--:--:--:--"));
    EXPECT_FALSE(form(window)->sbPlay->isEnabled());
    fVideo = nullptr;
}

} // namespace
