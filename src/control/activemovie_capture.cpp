// Slow motion in real time: phones film at 120 to 960 frames a second and store the clip to play
// at 30, tagging the rate they filmed at. Where that rate is known (the tag, or the user's own
// for the file), the panel shows the capture clock beside the clip's position and the speed as a
// share of real time. And the rate a numbered series of pictures plays at, which no file says.
#include "control/activemovie.h"

#include "control/control_bar.h"
#include "media/media_error.h"
#include "media/player.h"

#include <QInputDialog>

#include <cmath>

namespace {

// A tag within this share of the clip's own rate says the clip plays as filmed (Android tags
// every recording, 30 for one filmed at 30).
constexpr double kSameRate = 0.01;
constexpr double kHighestRate = 100000.0;

} // namespace

void TActiveMovie::clipArrived(const velmora::media::PlayerSnapshot& snap)
{
    const bool loaded = ready(snap) && snap.info.frameCount > 0;
    clipKey_ = loaded ? snap.info.fileKey : std::string();
    clipFrameRate_ = loaded && snap.info.lengthSeconds > 0.0 ? double(snap.info.frameCount) / snap.info.lengthSeconds : 0.0;
    taggedCaptureRate_ = loaded ? snap.info.captureRate : 0.0;
    // The store is read afresh for each clip: another Velmora may have set a rate since.
    chosenCaptureRate_ = clipKey_.empty() ? 0.0 : captureRates_.rateFor(clipKey_);
    updatePanelCaptureRate();
    loadDrawings(loaded, loaded ? snap.info.frameCount : 0);
}

double TActiveMovie::CaptureRate() const
{
    if (chosenCaptureRate_ > 0.0) return chosenCaptureRate_;
    if (taggedCaptureRate_ > 0.0 && clipFrameRate_ > 0.0
        && std::abs(taggedCaptureRate_ - clipFrameRate_) > kSameRate * clipFrameRate_)
        return taggedCaptureRate_;
    return 0.0;
}

double TActiveMovie::TaggedCaptureRate()
{
    const auto snap = player().snapshot();
    return ready(snap) ? snap.info.captureRate : 0.0;
}

void TActiveMovie::setCaptureRate(double framesPerSecond)
{
    if (!ready(player().snapshot())) return;
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 0.0)
        throw velmora::media::MediaError("A capture rate must be a number of frames per second");
    captureRates_.setRate(clipKey_, framesPerSecond);
    chosenCaptureRate_ = framesPerSecond;
    updatePanelCaptureRate();
}

double TActiveMovie::SeriesRate()
{
    const auto snap = player().snapshot();
    return ready(snap) && !snap.info.series.empty() ? snap.info.frameRate : 0.0;
}

void TActiveMovie::setSeriesRate(double framesPerSecond)
{
    const auto snap = player().snapshot();
    if (!ready(snap) || snap.info.series.empty()) return;
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 0.0)
        throw velmora::media::MediaError("A frame rate of the series must be a number of frames per second");
    seriesRates_.setRate(velmora::frames::RateStore::seriesKey(snap.info.series), framesPerSecond);
    emit seriesRateChanged();
}

void TActiveMovie::seriesRateDialog(QWidget* dialogParent)
{
    if (SeriesRate() <= 0.0) return;
    QInputDialog dialog(dialogParent ? dialogParent : window());
    dialog.setObjectName(QStringLiteral("seriesRateDialog"));
    dialog.setWindowTitle(tr("Frame rate of the series"));
    dialog.setLabelText(tr("Frames a second the pictures of this series play at (0: the usual 25):"));
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleRange(0.0, kHighestRate);
    dialog.setDoubleDecimals(3);
    dialog.setDoubleValue(SeriesRate());
    if (dialog.exec() != QDialog::Accepted) return;
    const double rate = dialog.doubleValue();
    setSeriesRate(rate < 1.0 ? 0.0 : rate);
}

void TActiveMovie::updatePanelCaptureRate() { panel_->setCaptureRate(CaptureRate(), clipFrameRate_); }

void TActiveMovie::captureRateDialog(QWidget* dialogParent)
{
    if (!ready(player().snapshot())) return;
    QInputDialog dialog(dialogParent ? dialogParent : window());
    dialog.setObjectName(QStringLiteral("captureRateDialog"));
    dialog.setWindowTitle(tr("Capture rate"));
    const QString tag = taggedCaptureRate_ > 0.0
                            ? tr("The file says it was filmed at %1 frames a second.").arg(taggedCaptureRate_)
                            : tr("The file does not say.");
    dialog.setLabelText(tr("Frames a second the clip was filmed at, for real time (0: as the file says):\n%1").arg(tag));
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleRange(0.0, kHighestRate);
    dialog.setDoubleDecimals(3);
    dialog.setDoubleValue(chosenCaptureRate_);
    if (dialog.exec() != QDialog::Accepted) return;
    const double rate = dialog.doubleValue();
    // Below one frame a second is no rate: the user's way of saying "as the file says".
    setCaptureRate(rate < 1.0 ? 0.0 : rate);
}
