// mpv's side: the mpv program drawing with --vo=x11 to the same X server, asked for its figures
// through its JSON IPC socket.
#include "measure.h"
#include "mpv_ipc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QThread>

#include <unistd.h>

namespace playback_bench {

using bench::MpvIpc;

Result measureMpv(const Run& run)
{
    Result r;
    const QString socket = QDir::temp().filePath(QString("velmora-bench-mpv-%1.sock").arg(getpid()));
    // Clears a socket file left by an earlier process with the same id, so that connecting cannot
    // meet a stale one.
    QFile::remove(socket);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.setStandardOutputFile(QProcess::nullDevice());
    // Taken before mpv starts, so the X server's figure covers mpv's start-up as well as the
    // measured span.
    const double xBefore = run.xServer ? processCpuSeconds(run.xServer) : 0;
    QStringList arguments{"--no-config", "--vo=x11", "--ao=null", "--hwdec=no", "--loop-file=inf",
                          "--geometry=0:0", "--no-terminal", "--speed=" + QString::number(run.rate),
                          "--input-ipc-server=" + socket};
    if (run.look) arguments << "--video-zoom=2" << "--vf=bwdif=deint=all";
    arguments << run.clip;
    mpv.start("mpv", arguments);
    if (!mpv.waitForStarted(5000)) {
        r.error = "mpv did not start: " + mpv.errorString();
        return r;
    }
    const pid_t pid = static_cast<pid_t>(mpv.processId());
    MpvIpc ipc;
    if (!ipc.connectTo(socket, 10000)) {
        r.error = "mpv's IPC socket did not open";
        mpv.kill();
        mpv.waitForFinished();
        return r;
    }
    QElapsedTimer wait;
    wait.start();
    // A numeric time-pos shows that the file is loaded and playing. After 15 s the run goes on
    // regardless.
    while (!ipc.get("time-pos").isDouble() && wait.elapsed() < 15000)
        QThread::msleep(20);
    const double length = ipc.get("duration").toDouble();
    // Settle as the Velmora side does, then measure the same span.
    QThread::msleep(500);

    QElapsedTimer wall;
    wall.start();
    double last = ipc.get("time-pos").toDouble();
    double moved = 0;
    while (wall.elapsed() < run.seconds * 1000) {
        QThread::msleep(100);
        const double now = ipc.get("time-pos").toDouble();
        // On a 20 s clip, going from 19.95 to 0.05 counts as 0.10 s forward, not as a jump back.
        moved += wrapAwareStep(last, now, length);
        last = now;
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    // Processor time, peak memory and drop counts are all read before quitting, since /proc and
    // the socket answer only while mpv lives.
    r.cpuSeconds = processCpuSeconds(pid);
    r.peakMiB = processPeakMiB(pid);
    r.dropped = ipc.get("frame-drop-count").toInteger(0) + ipc.get("decoder-frame-drop-count").toInteger(0);
    // Negative when mpv lags: at rate 2 over 20 s of wall time, 39.95 s moved gives -50 ms.
    r.driftMs = (moved - run.rate * wallSeconds) * 1000.0;
    r.wallSeconds = wallSeconds;
    if (run.xServer) r.xServerCpu = processCpuSeconds(run.xServer) - xBefore;
    ipc.quit();
    // Gives mpv 5 s to leave by itself, then kills it, so that no player runs on into the next
    // measurement.
    if (!mpv.waitForFinished(5000)) {
        mpv.kill();
        mpv.waitForFinished();
    }
    QFile::remove(socket);
    r.ok = true;
    return r;
}

} // namespace playback_bench
