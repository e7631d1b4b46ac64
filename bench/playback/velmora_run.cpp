// Velmora's side: the media control shown on the X server, playing in a loop at the asked rate.
#include "measure.h"

#include "compare/session.h"
#include "media/player.h"
#include "control/activemovie.h"
#include "view/picture_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace playback_bench {

namespace {

// Counts the distinct pictures painted and the clip frames that never reached the screen; two
// clips compared, the pairs painted that do not belong to one time too.
class PaintCounter : public QObject {
public:
    PaintCounter(TActiveMovie* am, int64_t frameCount, const velmora::compare::CompareSession* pair)
        : am_(am), count_(frameCount), pair_(pair)
    {
    }
    long long painted = 0;
    long long skipped = 0;
    long long offPairs = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !counting) return false;
        const int64_t f = am_->shownFrame();
        if (f < 0 || f == last_) return false;
        if (last_ >= 0) skipped += (f - last_ + count_) % count_ - 1;
        last_ = f;
        ++painted;
        if (pair_) {
            const auto frames = pair_->framesShown();
            if (!pair_->timeline().together(frames[0], frames[1])) ++offPairs;
        }
        return false;
    }

public:
    bool counting = false;

private:
    TActiveMovie* am_;
    int64_t count_;
    const velmora::compare::CompareSession* pair_;
    int64_t last_ = -1;
};

} // namespace

int playInThisProcess(const Run& run)
{
    int argc = 1;
    char name[] = "velmora_bench_playback";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TActiveMovie am;
    am.setPlayCount(0);
    am.setFileName(run.clip);
    while (am.CurrentState() < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto info = am.player().snapshot().info;
    std::unique_ptr<velmora::compare::CompareSession> pair;
    if (!run.second.isEmpty()) {
        // The second clip beside the first, side by side in the one control, in step.
        pair = std::make_unique<velmora::compare::CompareSession>(am, run.second, std::nullopt, nullptr);
        while (pair->secondState() < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        pair->start();
    }
    am.resize(am.sizeHint());
    am.move(0, 0);
    am.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    if (run.look) {
        am.setDeinterlacing(velmora::media::Deinterlace::On);
        am.view().setViewState({4.0, QPointF(info.width / 2.0, info.height / 2.0), false});
    }
    PaintCounter counter(&am, info.frameCount, pair.get());
    // The picture is the view's to paint, not the control's.
    am.view().installEventFilter(&counter);
    am.setRate(run.rate);
    am.Run();
    // Measured from half a second in, as on mpv's side: starting up is not playing.
    settle.restart();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    counter.counting = true;

    // Clip time moved, counting whole passes of the loop, against the rate times wall time.
    QElapsedTimer wall;
    wall.start();
    double last = am.CurrentPosition();
    double moved = 0;
    while (wall.elapsed() < run.seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
        const double now = am.CurrentPosition();
        moved += wrapAwareStep(last, now, info.lengthSeconds);
        last = now;
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    counter.counting = false;

    Result r;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                   + usage.ru_stime.tv_usec / 1e6;
    r.peakMiB = processPeakMiB(getpid());
    r.dropped = static_cast<long long>(am.transport().snapshot().droppedFrames); // both sides of a pair
    r.unpainted = counter.skipped;
    if (pair) r.offPairs = counter.offPairs;
    r.painted = counter.painted;
    r.driftMs = (moved - run.rate * wallSeconds) * 1000.0;
    r.wallSeconds = wallSeconds;
    std::printf("%s\n", resultLine(r).toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; tearing down would only add to nothing measured
}

Result measureVelmora(const Run& run, const QString& self)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double xBefore = run.xServer ? processCpuSeconds(run.xServer) : 0;
    QStringList arguments{"--play", run.clip, QString::number(run.rate), QString::number(run.seconds),
                          run.look ? QStringLiteral("look") : QStringLiteral("plain")};
    if (!run.second.isEmpty()) arguments << run.second;
    child.start(self, arguments);
    Result r;
    if (!child.waitForFinished(static_cast<int>(run.seconds * 1000) + 120000)) {
        child.kill();
        child.waitForFinished();
        r.error = "the player did not finish";
        return r;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : out.split('\n'))
        if (line.startsWith("RESULT ")) r = parseResultLine(line);
    if (!r.ok && r.error.isEmpty()) r.error = "no result: " + out.trimmed();
    if (run.xServer) r.xServerCpu = processCpuSeconds(run.xServer) - xBefore;
    return r;
}

} // namespace playback_bench
