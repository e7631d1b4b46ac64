// The placement store on the main window: what the file holds after a run, and where and how the
// next run opens. Places are exact without a window manager (the window is frameless, so its
// outer rectangle is its client area); the show states need one.
#include "support.h"

#include "app/formstorage.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace captiontest;

namespace {

// The main window opens here, at this outer size, when no stored place applies. The expected
// rectangles further down assume a 1280x1024 screen, where this one fits: 775 + 460 = 1235 and 232
// + 218 = 450.
const QPoint designedPlace(775, 232);
const QSize designedSize(460, 218);

// The primary screen's size picks the key: on a 1280x1024 display NormPos becomes
// NormPos(1280x1024).
QString screenKey(const char* key)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1(%2x%3)").arg(QLatin1String(key)).arg(size.width()).arg(size.height());
}

QString ltrb(const QRect& r)
{
    // The file holds right and bottom as left + width and top + height; QRect::right() and
    // bottom() would each be one less. QRect(120, 140, 520, 260) gives 120,140,640,400.
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.left() + r.width()).arg(r.top() + r.height());
}

// The nine keys of one save, in the order of a first save.
QStringList nineKeys(const QString& showCmd, const QString& flags, const QRect& normal, const QString& visible)
{
    // One save puts the same rectangle under the screen size key and the plain key. Several tests
    // compare the whole list, so the order counts, and the fixed 96 ties them to a display of that
    // density.
    const QString normPos = ltrb(normal);
    return {"FormVersion=0", "Flags=" + flags, "ShowCmd=" + showCmd, "PixelsPerInch=96",
            screenKey("MinMaxPos") + "=-1,-1,-1,-1", "MinMaxPos=-1,-1,-1,-1",
            screenKey("NormPos") + "=" + normPos, "NormPos=" + normPos, "Visible=" + visible};
}

TEST(Storage, FirstRunOpensAsDesignedAndCloseWritesTheNineKeys)
{
    // Made before the window and so destroyed after it: a window destroyed without a close still
    // saves, and that save has to land in this folder.
    ConfigFolder config;
    auto window = openMainWindow();
    EXPECT_FALSE(QFile::exists(config.iniPath())) << "reading created the file";
    // The designed outer size; frameless, the client area takes all of it.
    EXPECT_EQ(outer(window.get()), QRect(designedPlace, designedSize));
    EXPECT_EQ(window->size(), designedSize);
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    const QRect placed = outer(window.get());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(sectionLines(config.iniPath()), nineKeys("1", "0", placed, "0"));
    // sectionLines() drops carriage returns, so the raw bytes are needed to show that the section
    // starts the file and that its lines end in CRLF.
    EXPECT_TRUE(readFile(config.iniPath()).startsWith("[TfMain]\r\nFormVersion=0\r\n"));
    // The close saved: the destroy event writes nothing more.
    const QByteArray afterClose = readFile(config.iniPath());
    window.reset();
    EXPECT_EQ(readFile(config.iniPath()), afterClose);
}

TEST(Storage, PlaceAndSizeSurviveARestart)
{
    ConfigFolder config;
    const QRect wanted(120, 140, 520, 260);
    {
        auto window = openMainWindow();
        window->move(wanted.topLeft());
        // resize() takes the client size while `wanted` is an outer rectangle, so the frame's
        // share is taken off first; for a frameless window that share is zero.
        window->resize(wanted.size() - (outer(window.get()).size() - window->size()));
        ASSERT_TRUE(waitUntilPlaced(window.get()));
        ASSERT_TRUE(waitFor([&] { return outer(window.get()) == wanted; }));
        window->close();
    }
    auto window = openMainWindow();
    EXPECT_TRUE(waitFor([&] { return outer(window.get()) == wanted; }));
    // The second window is still open and has not saved, so this is what the first one's close
    // wrote: 120,140,640,400.
    EXPECT_EQ(keyValue(config.iniPath(), "NormPos"), ltrb(wanted));
}

// Without a close the window is still showing when it is destroyed, so that save differs from the
// one after a close in a single key, Visible=1.
TEST(Storage, DestroyWithoutCloseSavesWithVisibleSet)
{
    ConfigFolder config;
    auto window = openMainWindow();
    const QRect placed = outer(window.get());
    window.reset();
    EXPECT_EQ(sectionLines(config.iniPath()), nineKeys("1", "0", placed, "1"));
}

TEST(Storage, StoredFilesAndWhereTheWindowOpens)
{
    // Sizes follow from the stored edges: 200,210,700,450 is 500 wide and 240 high. A word that is
    // no number takes the window's current edge, so 100,x,700,500 gets the designed top 232 and
    // the height 500 - 232 = 268. A place beyond the screen is pushed back inside, 5000,5000 with
    // size 460x218 to 1280 - 460 = 820 and 1024 - 218 = 806. The junk case passes its length
    // because it contains zero bytes, at which a plain C string would end.
    const struct {
        const char* name;
        QByteArray file;
        QRect opens; // an empty size: the designed place, at the size the window has
    } cases[] = {
        {"negative FormVersion: nothing restored", "[TfMain]\nFormVersion=-1\nShowCmd=1\nNormPos=10,20,610,320\n", {}},
        {"plain keys serve a new screen size", "[TfMain]\nNormPos=200,210,700,450\nNormPos(1x1)=1,1,500,500\n", {200, 210, 500, 240}},
        {"the screen size key wins", "[TfMain]\nNormPos=200,210,700,450\nNormPos(1280x1024)=300,310,800,550\n", {300, 310, 500, 240}},
        {"an empty screen size key counts as missing", "[TfMain]\nNormPos(1280x1024)=\nNormPos=200,210,700,450\n", {200, 210, 500, 240}},
        {"another density: place ignored", "[TfMain]\nPixelsPerInch=120\nNormPos=200,210,700,450\n", {}},
        {"left not less than right: ignored", "[TfMain]\nNormPos=700,210,700,450\n", {}},
        {"bad words take the current values", "[TfMain]\nNormPos=100,x,700,500\n", {100, 232, 600, 268}},
        {"overflowing words", "[TfMain]\nNormPos=99999999999999999999,1,2,3\n", {}},
        {"absurd numbers", "[TfMain]\nNormPos=-2147483648,0,2147483647,300\nShowCmd=99999999999\nPixelsPerInch=96abc\n", {0, 0, 1280, 300}},
        {"off screen to the right and below", "[TfMain]\nNormPos=5000,5000,5460,5218\n", {820, 806, 460, 218}},
        {"caption above the screen", "[TfMain]\nNormPos=100,-500,560,-282\n", {100, 0, 460, 218}},
        {"binary junk", QByteArray("\x00\xff[TfMain\x00]\n\x01=\x02\nNormPos\x00=1,2,3,4\n", 32), {}},
        {"MinMaxPos alone", "[TfMain]\nMinMaxPos=1,2,3,4\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFolder config;
        // The file has to be there before the window opens, since that is when the stored place is
        // read.
        writeFile(config.iniPath(), c.file);
        auto window = openMainWindow();
        if (c.opens.size().isEmpty()) {
            EXPECT_EQ(outer(window.get()).topLeft(), designedPlace);
        } else {
            EXPECT_TRUE(waitFor([&] { return outer(window.get()) == c.opens; }, 2000))
                << outer(window.get()).x() << "," << outer(window.get()).y() << " " << outer(window.get()).width() << "x"
                << outer(window.get()).height();
        }
        EXPECT_EQ(window->windowState(), Qt::WindowNoState);
        const QRect placed = outer(window.get());
        window->close();
        // Whatever was there, the save leaves a whole section of the nine keys.
        const QStringList lines = sectionLines(config.iniPath());
        // Looked up one by one, not compared as a list: lines already in the file keep their
        // position, and foreign ones such as NormPos(1x1) stay beside the nine.
        for (const QString& key : nineKeys("1", "0", placed, "0")) EXPECT_TRUE(lines.contains(key)) << key.toStdString();
    }
}

TEST(Storage, OversizedFilesAreIgnoredAndReplaced)
{
    ConfigFolder config;
    QByteArray big = "[TfMain]\r\nNormPos=100,100,600,400\r\n";
    // Two MiB of filler follow a place that would be valid by itself (100 < 600 and 100 < 400), so
    // opening at the designed place can only come from the file's size.
    big += QByteArray(2 << 20, ';');
    writeFile(config.iniPath(), big);
    auto window = openMainWindow();
    EXPECT_EQ(outer(window.get()).topLeft(), designedPlace);
    const QRect placed = outer(window.get());
    window->close();
    EXPECT_EQ(sectionLines(config.iniPath()), nineKeys("1", "0", placed, "0"));
    EXPECT_LT(QFileInfo(config.iniPath()).size(), 1000);
}

TEST(Storage, OtherSectionsScreenSizesAndKeysStayInPlace)
{
    ConfigFolder config;
    writeFile(config.iniPath(),
              "; kept\r\n[Other]\r\nKey=Value\r\n\r\n[TfMain]\r\nNormPos(1024x768)=1,2,3,4\r\nCustom=keep me\r\n"
              "FormVersion=0\r\n\r\n[Last]\r\nx=1\r\n");
    auto window = openMainWindow();
    const QRect placed = outer(window.get());
    window->close();
    QStringList expected{"NormPos(1024x768)=1,2,3,4", "Custom=keep me"};
    // FormVersion already stands last in the section, so it is rewritten there and the eight
    // missing keys follow it, which gives the order of a first save. The display must not be
    // 1024x768, or the first line would be overwritten too.
    expected += nineKeys("1", "0", placed, "0");
    EXPECT_EQ(sectionLines(config.iniPath()), expected);
    // sectionLines() leaves out blank lines and other sections, so the bytes are compared as well:
    // new keys must go in before the blank line that closes the section, not after it.
    const QByteArray bytes = readFile(config.iniPath());
    EXPECT_TRUE(bytes.startsWith("; kept\r\n[Other]\r\nKey=Value\r\n\r\n[TfMain]\r\n"));
    EXPECT_TRUE(bytes.endsWith("Visible=0\r\n\r\n[Last]\r\nx=1\r\n"));
}

TEST(Storage, AnUnwritableFolderReportsTwiceAndTheWindowStillCloses)
{
    ConfigFolder config;
    // A plain file stands where the configuration folder should be: no one, root included, can
    // make the folder.
    writeFile(config.path() + "/blocked", "");
    // ConfigFolder noted the earlier value when it was made, so its destructor undoes this second
    // change too.
    qputenv("XDG_CONFIG_HOME", (config.path() + "/blocked/config").toUtf8());
    ErrorBoxes boxes;
    auto window = openMainWindow(boxes);
    window->close();
    EXPECT_FALSE(window->isVisible());
    const QString text = "Unable to write to " + TFormStorage::iniFileName() + ".";
    EXPECT_EQ(boxes.texts, QStringList{text});
    // Nothing was saved, so the destroy event tries again and reports again.
    window.reset();
    EXPECT_EQ(boxes.texts, (QStringList{text, text}));
}

TEST(Storage, TwoCopiesSaveInTurnAndTheLastWins)
{
    ConfigFolder config;
    // Both windows open before either saves, so neither starts from the other's place.
    auto first = openMainWindow();
    auto second = openMainWindow();
    first->move(100, 100);
    second->move(300, 320);
    ASSERT_TRUE(waitUntilPlaced(first.get()));
    ASSERT_TRUE(waitUntilPlaced(second.get()));
    const QRect firstPlace = outer(first.get()), secondPlace = outer(second.get());
    first->close();
    EXPECT_EQ(sectionLines(config.iniPath()), nineKeys("1", "0", firstPlace, "0"));
    second->close();
    // Still exactly nine lines: the second save replaces the values of the first instead of adding
    // to them.
    EXPECT_EQ(sectionLines(config.iniPath()), nineKeys("1", "0", secondPlace, "0"));
    // Only the file itself: every write went through a whole file renamed into place.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::Files | QDir::Hidden), QStringList{TFormStorage::iniFileName()});
}

// Show states need a window manager to minimize and maximize the window.
// The window opened again starts minimized, and restored it stands at `normal`, in its normal state.
void expectReopensMinimizedAndRestoresTo(const QRect& normal)
{
    // Shown directly instead of through openMainWindow(), because this window is expected to come
    // up minimized and that state is what has to be awaited first.
    auto window = std::make_unique<testsupport::RecordedMainWindow>();
    window->show();
    EXPECT_TRUE(waitFor([&] { return window->isMinimized(); }));
    // Restoring waits until the store has stopped holding the window in place; otherwise the two
    // could work against each other.
    ASSERT_TRUE(waitUntilPlaced(window.get()));
    window->showNormal();
    // State and rectangle are tested in one condition because they can change at different
    // moments.
    EXPECT_TRUE(waitFor([&] { return window->windowState() == Qt::WindowNoState && outer(window.get()) == normal; }))
        << outer(window.get()).x() << "," << outer(window.get()).y() << " " << outer(window.get()).width();
}

TEST(StorageWm, MinimizedAtCloseReopensMinimized)
{
    ConfigFolder config;
    QRect normal;
    {
        auto window = openMainWindow();
        window->move(150, 160);
        ASSERT_TRUE(waitUntilPlaced(window.get()));
        normal = outer(window.get());
        window->showMinimized();
        // The window manager minimizes in its own time; a close before that could save the normal
        // state, ShowCmd=1, instead of 2.
        ASSERT_TRUE(waitFor([&] { return window->isMinimized(); }));
        window->close();
        EXPECT_EQ(keyValue(config.iniPath(), "ShowCmd"), "2");
        EXPECT_EQ(keyValue(config.iniPath(), "Flags"), "0");
        EXPECT_EQ(keyValue(config.iniPath(), "NormPos"), ltrb(normal));
    }
    // The first window is closed and destroyed by now, so the file is all that carries the state
    // and place over.
    expectReopensMinimizedAndRestoresTo(normal);
}

TEST(StorageWm, MaximizedAtCloseReopensMaximizedAndRemembersTheNormalPlace)
{
    ConfigFolder config;
    QRect normal;
    {
        auto window = openMainWindow();
        window->move(150, 160);
        ASSERT_TRUE(waitUntilPlaced(window.get()));
        normal = outer(window.get());
        window->showMaximized();
        // The maximized state can be reported before the new size arrives, so the test also waits
        // for the rectangle to change.
        ASSERT_TRUE(waitFor([&] { return window->isMaximized() && outer(window.get()) != normal; }));
        ASSERT_TRUE(waitUntilPlaced(window.get()));
        window->close();
        EXPECT_EQ(keyValue(config.iniPath(), "ShowCmd"), "3");
        // NormPos keeps the place from before maximizing, not the rectangle that fills the screen.
        EXPECT_EQ(keyValue(config.iniPath(), "NormPos"), ltrb(normal));
    }
    {
        auto window = openMainWindow();
        EXPECT_TRUE(waitFor([&] { return window->isMaximized(); }));
        // Minimized from maximized: it would come back maximized.
        window->showMinimized();
        ASSERT_TRUE(waitFor([&] { return window->isMinimized(); }));
        window->close();
        EXPECT_EQ(keyValue(config.iniPath(), "ShowCmd"), "2");
        // ShowCmd=2 alone would look the same as minimizing from the normal state, which stores
        // Flags=0; the 2 here marks that the window was maximized before.
        EXPECT_EQ(keyValue(config.iniPath(), "Flags"), "2");
        // This run opened maximized, so the normal place has to come through from the file of the
        // run before.
        EXPECT_EQ(keyValue(config.iniPath(), "NormPos"), ltrb(normal));
    }
    // Even with Flags=2 stored, showNormal() in the next run is expected to end in the normal
    // state at `normal`, not maximized.
    expectReopensMinimizedAndRestoresTo(normal);
}

} // namespace
