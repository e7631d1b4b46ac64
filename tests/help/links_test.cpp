// The five web links of the control panel: each opens its own address, through the desktop's
// opener, on a click and only on a click.

#include "main_form.h"
#include "help/help.h"

#include <QLabel>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Clicks the labels of a shown main window whose web opener is replaced by one that appends to
// `opened`, so the tests read off that list what a click asked for. labels() names the five labels
// for the tests that go through them all. TearDown resets the window while the list its callback
// writes to still exists.
class LinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::MainWindowSeams seams;
        seams.openWeb = [this](const QUrl& url) { opened << url; };
        w = std::make_unique<testsupport::RecordedMainWindow>(std::move(seams));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override
    {
        w.reset();
    }
    QList<QLabel*> labels() const { return {form(w)->Label3, form(w)->Label4, form(w)->Label5, form(w)->Label8, form(w)->Label9}; }

    QList<QUrl> opened;
    std::unique_ptr<TfMain> w;
};

TEST_F(LinksTest, EachLabelOpensItsOwnWebAddress)
{
    QSet<QUrl> seen;
    for (QLabel* label : labels()) {
        SCOPED_TRACE(label->objectName().toStdString());
        opened.clear();
        QTest::mouseClick(label, Qt::LeftButton);
        // An ASSERT, since first() below must not be called on an empty list.
        ASSERT_EQ(opened.size(), 1);
        const QUrl url = opened.first();
        EXPECT_TRUE(url.isValid());
        EXPECT_TRUE(url.scheme() == "https" || url.scheme() == "http") << url.toString().toStdString();
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_FALSE(seen.contains(url)) << "two labels open " << url.toString().toStdString();
        seen.insert(url);
        // The same label again: a second request for the same address.
        QTest::mouseClick(label, Qt::LeftButton);
        // The parentheses keep the preprocessor from splitting the macro's arguments at the comma
        // inside the braces.
        EXPECT_EQ(opened, (QList<QUrl>{url, url}));
    }
}

TEST_F(LinksTest, OnlyAClickOnTheLabelOpens)
{
    QLabel* label = form(w)->Label3;
    QTest::mouseClick(label, Qt::RightButton);
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
    // This is 40 pixels past the label's right edge, in the label's own coordinates. The press at
    // (2, 2) was inside, so the place of release is what keeps this from being a click.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 40, 2)); // let go elsewhere
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LinksTest, LabelsLookLikeLinks)
{
    for (QLabel* label : labels()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_FALSE(label->toolTip().isEmpty());
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(label->foregroundRole(), QPalette::WindowText);
        // A wider label would also take clicks on the blank space beside its words.
        EXPECT_EQ(label->width(), label->sizeHint().width()) << "not sized to its caption";
        EXPECT_LE(label->geometry().right(), form(w)->lbPlayList->geometry().left()) << "runs under the play list";
    }
}

} // namespace
