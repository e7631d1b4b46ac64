// The help window: made and loaded at the first click only, kept (hidden) when closed, found in a
// folder whose path has blanks and non-ASCII letters, and never reaching the network.

#include "common/errorreport.h"
#include "main_form.h"
#include "recorded_errors.h"
#include "help/help.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs a real main window over a temporary help folder and judges the help window by mouse clicks
// and by what the global fHelp then holds. SetUp points the window's seams at that folder and
// collects web addresses in `opened` instead of handing them to the desktop. It does not place the
// page: a test that wants one loaded calls placePage() before its first clickHelp(). TearDown
// destroys the main window, then looks at fHelp and at the errors recorded on the way.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The literal is cut after \xaf and \xb6 because a hex escape takes in every hex digit
        // that follows: uncut, the letters c, d and e would become part of the number.
        folder = temp.path() + QString::fromUtf8("/Velmora program/\xc3\xbcn\xc3\xaf" "c\xc3\xb6" "de folder");
        ASSERT_TRUE(QDir().mkpath(folder));
        page = folder + "/help.htm";
        velmora::MainWindowSeams seams;
        seams.helpFolders = {folder};
        seams.openWeb = [this](const QUrl& url) { opened << url; };
        w = std::make_unique<TfMain>(report, std::move(seams));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    void TearDown() override
    {
        // The window goes first, so that errors reported while it is destroyed are still counted
        // below, and so that the callback holding `this` is gone before the fixture's members are.
        w.reset();
        EXPECT_EQ(fHelp, nullptr);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }

    // QFile::copy does not write over an existing file, so a second call in one test fails. The
    // ASSERT leaves this helper, not the test that called it.
    void placePage() { ASSERT_TRUE(QFile::copy(VELMORA_HELP_PAGE, page)); }

    void clickHelp() { QTest::mouseClick(form(w)->sbHelp, Qt::LeftButton); }

    // The first link in the page whose address passes `wanted`, clicked with the mouse.
    bool clickLink(const std::function<bool(const QString& href)>& wanted)
    {
        QTextBrowser* browser = fHelp->WebBrowser1;
        QTextDocument* doc = browser->document();
        for (QTextBlock block = doc->begin(); block != doc->end(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor() || !wanted(fragment.charFormat().anchorHref())) continue;
                QTextCursor cursor(doc);
                // The middle of the link's text, to keep off its edges: a fragment at position 100
                // with 8 characters gives 104.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                browser->setTextCursor(cursor);
                // Scrolling comes before the rectangle is taken, since cursorRect() answers in the
                // viewport's coordinates, which shift with the scroll position.
                browser->ensureCursorVisible();
                const QPoint at = browser->cursorRect(cursor).center();
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
                return true;
            }
        }
        return false;
    }

    QTemporaryDir temp;
    QString folder;
    QString page;
    QList<QUrl> opened;
    testsupport::RecordedErrors report;
    QStringList& errors = report.texts;
    std::unique_ptr<TfMain> w;
};

TEST_F(HelpWindowTest, FirstClickMakesAndLoadsLaterClicksShowTheSamePage)
{
    placePage();
    EXPECT_EQ(fHelp, nullptr);
    clickHelp();
    ASSERT_NE(fHelp, nullptr);
    // Turns null if the window is deleted, so the checks after close() can tell a hidden window
    // from a destroyed one.
    QPointer<TfHelp> help = fHelp;
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->parentWidget(), w.get());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->windowTitle(), "Help");
    EXPECT_EQ(help->WebBrowser1->geometry(), help->rect());
    // Blanks and letters as they are, not escaped.
    EXPECT_EQ(help->pageAddress, "file://" + page);
    EXPECT_TRUE(help->pageAddress.contains("/Velmora program/"));
    EXPECT_EQ(help->WebBrowser1->source(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(help->WebBrowser1->toPlainText().contains("play list")) << "the page did not load";

    // The user follows a link within the page; meanwhile the file changes on disk.
    ASSERT_TRUE(clickLink([](const QString& href) { return href.startsWith('#'); }));
    // The address now carries the link's fragment and serves below as the mark of where the user
    // was: showing the page from its start again would lose it.
    const QUrl moved = help->WebBrowser1->source();
    EXPECT_FALSE(moved.fragment().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<html><body>replaced</body></html>");
    file.close();

    // Closing hides the window; the next click shows the same one, as the user left it.
    help->close();
    EXPECT_FALSE(help->isVisible());
    ASSERT_FALSE(help.isNull());
    clickHelp();
    EXPECT_EQ(fHelp, help.data());
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->WebBrowser1->source(), moved);
    EXPECT_FALSE(help->WebBrowser1->toPlainText().contains("replaced"));
    // A click while it is open keeps the same window too.
    clickHelp();
    EXPECT_EQ(fHelp, help.data());
}

TEST_F(HelpWindowTest, PageMissingAtTheFirstClickLeavesTheWindowEmptyForTheRun)
{
    clickHelp();
    ASSERT_NE(fHelp, nullptr);
    EXPECT_TRUE(fHelp->isVisible());
    EXPECT_TRUE(fHelp->pageAddress.isEmpty());
    EXPECT_TRUE(fHelp->WebBrowser1->toPlainText().isEmpty());
    placePage();
    fHelp->close();
    // The page exists by now, yet stays unread: the window from the first click is shown again
    // without another attempt to load.
    clickHelp();
    EXPECT_TRUE(fHelp->isVisible());
    EXPECT_TRUE(fHelp->WebBrowser1->source().isEmpty());
    EXPECT_TRUE(fHelp->WebBrowser1->toPlainText().isEmpty());
}

TEST_F(HelpWindowTest, LooksBesideTheProgramFirstThenInTheDataFolders)
{
    const QStringList folders = velmora::HelpDesk({}, {}).folders();
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath());
    EXPECT_EQ(folders[1], QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/velmora"));
    EXPECT_TRUE(folders[2].endsWith("/share/velmora")) << folders[2].toStdString();
}

TEST_F(HelpWindowTest, WebLinksGoToTheDesktopAndNothingIsFetched)
{
    placePage();
    clickHelp();
    ASSERT_NE(fHelp, nullptr);
    const QUrl source = fHelp->WebBrowser1->source();
    QString clicked;
    ASSERT_TRUE(clickLink([&](const QString& href) {
        // Set for each link asked about; the search ends at the first one accepted, so this is
        // left holding the address that was clicked.
        clicked = href;
        return href.startsWith("https://") || href.startsWith("http://");
    })) << "the page links to no web address";
    EXPECT_EQ(opened, QList<QUrl>{QUrl(clicked)});
    EXPECT_EQ(fHelp->WebBrowser1->source(), source);
    // Resources from anywhere but this machine's files are refused.
    for (const char* address : {"https://example.com/a.png", "http://example.com/b.css", "ftp://example.com/c.png",
                                "data:image/png;base64,iVBORw0KGgo="})
        EXPECT_FALSE(fHelp->WebBrowser1->loadResource(QTextDocument::ImageResource, QUrl(address)).isValid())
            << address;
    EXPECT_TRUE(fHelp->WebBrowser1->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(page)).isValid());
}

} // namespace
