// mpv's side: the mpv program in its own window on the same X server, paused with --keep-open.
// Its steps are its own keys ("," is frame-back-step, "." frame-step), pressed through the X
// server; its IPC socket only places it between measurements and stands in for the tracker.
#include "subject.h"
#include "xscreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>
#include <unistd.h>

namespace window_bench {

namespace {

class MpvSubject final : public Subject {
public:
    MpvSubject(XScreen& screen, const Clip& clip, QPoint origin, QSize size)
        : screen_(screen), clip_(clip), picture_(origin, size)
    {
        // The process id in the name keeps two runs at the same time from sharing a socket. A file
        // left under that name is removed before mpv starts.
        socket_ = QDir::temp().filePath(QString("velmora-bench-window-mpv-%1.sock").arg(getpid()));
        QFile::remove(socket_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // band() relies on the picture filling exactly this geometry, one video pixel to one
        // screen pixel. A 640x360 clip at (10, 20) gives 640x360+10+20.
        process_.start("mpv", {"--no-config", "--vo=x11", "--ao=null", "--hwdec=no", "--keep-open=yes", "--pause",
                               "--hr-seek=yes", "--osd-level=0", "--no-osc", "--video-unscaled=yes",
                               "--force-window=yes", "--no-terminal",
                               QString("--geometry=%1x%2+%3+%4").arg(size.width()).arg(size.height())
                                   .arg(origin.x()).arg(origin.y()),
                               "--input-ipc-server=" + socket_, clip.path});
        if (!process_.waitForStarted(5000)) throw std::runtime_error("mpv did not start");
        if (!ipc_.connectTo(socket_, 10000)) throw std::runtime_error("mpv's IPC socket did not open");
        QElapsedTimer wait;
        wait.start();
        // time-pos has no number until the clip is loaded, so a number means mpv can take seeks.
        while (!ipc_.get("time-pos").isDouble() && wait.elapsed() < 15000)
            QThread::msleep(20);
    }

    ~MpvSubject() override
    {
        ipc_.quit();
        // The socket file is removed only after this block, once the process has had its chance to
        // end.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
        QFile::remove(socket_);
    }

    QString name() const override { return "mpv"; }
    QRect band() const override
    {
        // Multiplying before dividing matters in integers: a height of 360 gives 3960 / 100 = 39
        // lines down, while 11 / 100 alone would be 0.
        return QRect(picture_.x(), picture_.y() + picture_.height() * 11 / 100, picture_.width(), 12);
    }

    // At 25 fps frame 10 starts at 0.40 s and is asked for as 9.75 / 25 = 0.39 s. Frame 9 starts
    // before that, at 0.36 s, so mpv lands on frame 10.
    void goTo(int64_t n) override { ipc_.command({"seek", timeOf(n), "absolute+exact"}); }

    void aimBack() override { aimAtWindow(); }
    void aimForward() override { aimAtWindow(); }
    void pressBack() override { screen_.key("comma"); }
    void pressForward() override { screen_.key("period"); }
    void aimKeys() override { aimAtWindow(); }
    void keyBack() override { pressBack(); }
    void keyForward() override { pressForward(); }

    int64_t aimSeek(int64_t from) override
    {
        // A tenth of the clip ahead, held at the last frame: with 300 frames, 100 gives 130 and
        // 290 gives 299. pressSeek() sends the stored target, so this must run first.
        seekTarget_ = std::min(from + clip_.frames / 10, clip_.frames - 1);
        return seekTarget_;
    }
    void pressSeek() override { ipc_.send({"seek", timeOf(seekTarget_), "absolute+exact"}); }

private:
    // mpv's exact seek shows the first frame starting at or after the time asked for.
    double timeOf(int64_t n) const { return (static_cast<double>(n) - 0.25) / clip_.fps; }

    void aimAtWindow()
    {
        // The pointer moves first, because the focus set next follows the window under it.
        screen_.movePointer(picture_.center());
        screen_.focusUnderPointer();
    }

    XScreen& screen_;
    Clip clip_;
    QRect picture_;
    QString socket_;
    QProcess process_;
    bench::MpvIpc ipc_;
    int64_t seekTarget_ = 0;
};

} // namespace

std::unique_ptr<Subject> startMpv(XScreen& screen, const Clip& clip, QPoint origin)
{
    return std::make_unique<MpvSubject>(screen, clip, origin, QSize(clip.width, clip.height));
}

} // namespace window_bench
