// Two views in one window, each with its own clip: opened, stepped and moved independently, each
// showing exactly the frame its own player stands at.
#include "clipmaker.h"
#include "window_support.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>

namespace {

using velmora::view::PictureView;

velmora::testclips::ClipSpec clip(const std::string& format, int frames)
{
    velmora::testclips::ClipSpec spec;
    spec.format = format;
    spec.frames = frames;
    return spec;
}

// The frame number read from the pixels the view drew; -1 when there is none.
int64_t frameDrawn(PictureView& view)
{
    return testsupport::numberOn(view.grab().toImage());
}

bool showsFrame(PictureView& view, int64_t n)
{
    return testsupport::waitUntil([&] { return view.shownFrame() == n && frameDrawn(view) == n; });
}

TEST(TwoViews, OneWindowTwoClipsSteppedIndependently)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    std::array<PictureView*, 2> views{new PictureView, new PictureView};
    for (PictureView* view : views) {
        view->setMinimumSize(320, 240);
        layout->addWidget(view);
    }
    ASSERT_TRUE(testsupport::showAndWait(&window));

    const std::string paths[] = {velmora::testclips::fixtureClip(clip("avi-mjpeg", 40)),
                                 velmora::testclips::fixtureClip(clip("mp4-h264", 60))};
    for (int i = 0; i < 2; ++i) views[i]->player().open(paths[i]);
    for (PictureView* view : views)
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return view->player().snapshot().state != velmora::media::PlayState::NotReady;
        }));
    EXPECT_EQ(views[0]->player().snapshot().info.frameCount, 40);
    EXPECT_EQ(views[1]->player().snapshot().info.frameCount, 60);

    // Each command acts on its own view only; the other stays on its frame.
    struct Step {
        int view;
        int64_t frames;
        std::array<int64_t, 2> expected;
    };
    const Step steps[] = {
        {0, 5, {5, 0}}, {1, 12, {5, 12}}, {0, -2, {3, 12}}, {1, 100, {3, 59}}, {0, 100, {39, 59}}, {1, -7, {39, 52}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "view " << s.view << " steps " << s.frames);
        views[s.view]->player().stepFrames(s.frames);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(views[i]->player().snapshot().position, s.expected[i]);
            EXPECT_TRUE(showsFrame(*views[i], s.expected[i])) << "view " << i << " shows " << frameDrawn(*views[i]);
        }
    }
    views[1]->player().seekToFrame(0);
    EXPECT_TRUE(showsFrame(*views[1], 0));
    EXPECT_TRUE(showsFrame(*views[0], 39));
}

} // namespace
