// The view's chain of pointer handlers: a press goes to the handlers in their order, the first
// that takes it has the whole drag, and the pan (last) moves the picture only when nobody before
// it took the press.
#include "clipmaker.h"
#include "window_support.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using velmora::view::PictureView;
using velmora::view::PointerEvent;
using velmora::view::PointerOrder;

// Takes the presses it is told to, and records what reaches it.
class Recorder : public velmora::view::PointerHandler {
public:
    explicit Recorder(bool takes) : takes_(takes) {}
    bool pointerPressed(const PointerEvent& e) override
    {
        ++presses;
        if (takes_) drags.push_back(e.picture);
        return takes_;
    }
    void pointerDragged(const PointerEvent& e) override { drags.push_back(e.picture); }
    void pointerReleased(const PointerEvent&) override { ++releases; }
    void pointerHovered(const PointerEvent&) override { ++hovers; }

    int presses = 0, releases = 0, hovers = 0;
    std::vector<QPointF> drags;

private:
    bool takes_;
};

class PointerChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(320, 240);
        ASSERT_TRUE(testsupport::showAndWait(&view));
        velmora::testclips::ClipSpec recipe;
        recipe.frames = 5;
        view.player().open(velmora::testclips::fixtureClip(recipe));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            view.takePicture();
            return view.player().snapshot().state != velmora::media::PlayState::NotReady && view.shownFrame() >= 0;
        }));
        view.magnify(4.0); // the pan has something to move
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&view, (from + to) / 2);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    }

    PictureView view;
};

TEST_F(PointerChain, TheFirstHandlerThatTakesThePressHasTheWholeDrag)
{
    Recorder divider(true), tool(false);
    // Added in another order than they are asked: the tool's place is first.
    view.addPointerHandler(&divider, PointerOrder::CompareDivider);
    view.addPointerHandler(&tool, PointerOrder::DrawingTool);
    const auto before = view.viewState();
    drag({100, 100}, {140, 120});
    EXPECT_EQ(tool.presses, 1);
    EXPECT_TRUE(tool.drags.empty());
    EXPECT_EQ(divider.presses, 1);
    ASSERT_EQ(divider.drags.size(), 3u);
    EXPECT_EQ(divider.releases, 1);
    // In picture pixels, through the view's mapping.
    const auto map = view.mapping();
    EXPECT_NEAR(divider.drags.front().x(), map.toPicture({100, 100}).x(), 1e-9);
    EXPECT_NEAR(divider.drags.back().y(), map.toPicture({140, 120}).y(), 1e-9);
    EXPECT_EQ(view.viewState(), before) << "the pan moved the picture under a handler's drag";

    // Without a gesture, moves reach every handler.
    QTest::mouseMove(&view, {50, 60});
    EXPECT_GE(tool.hovers, 1);
    EXPECT_GE(divider.hovers, 1);

    // Out of the chain, the pan has the drag again.
    view.removePointerHandler(&divider);
    drag({100, 100}, {140, 120});
    EXPECT_EQ(divider.presses, 1);
    EXPECT_NE(view.viewState().centre, before.centre);
}

} // namespace
