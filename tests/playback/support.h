#pragma once

#include "main_form.h"
#include "recorded_errors.h"
#include "clipmaker.h"
#include "control_view.h"
#include "window_support.h"
#include "control/activemovie.h"
#include "playback/videofrm.h"

#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace panel_test {

using velmora::testclips::ClipSpec;

ClipSpec clipOf(const std::string& format, int frames, int rateNum = 25, int rateDen = 1);
// The clip's path, made on first use; skips the test when this build cannot write the format.
QString clipPath(const ClipSpec& clip);

using testsupport::frameOnScreen;
using testsupport::settle;
using testsupport::waitUntil;

// The program's windows as the program makes them (main window shown, video window hidden), the
// error box replaced by a recorder. Loads run through the event loop, as a click would start them.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TActiveMovie& am() { return *fVideo->am; }
    // LoadClip run by the event loop; errors land in `errors`, as the user would see them.
    void loadFromEventLoop(const QString& path);
    // Loads and waits until the clip plays (it starts by itself) with the toggle following.
    void loadPlaying(const QString& path);
    // Waits until the window manager has framed the video window and agrees with the size the
    // program gave it last (the program holds that size until then).
    bool videoWindowSettled();
    void click(QWidget* button);

    QPointer<TfMain> main;
    testsupport::RecordedErrors report;
    QStringList& errors = report.texts;
};

} // namespace panel_test
