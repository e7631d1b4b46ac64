// mpv's side: the mpv program drawing with --vo=x11 to the same X server, asked for its figures
// through its JSON IPC socket.
#include "measure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace playback_bench {

namespace {

class MpvIpc {
public:
    ~MpvIpc()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    bool connectTo(const QString& path, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limitMs) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            const QByteArray p = path.toLocal8Bit();
            std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof addr.sun_path - 1));
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
            ::close(fd_);
            fd_ = -1;
            QThread::msleep(50);
        }
        return false;
    }

    // The reply's "data" to a get_property request; an invalid value when mpv has none.
    QJsonValue get(const QString& property)
    {
        const int id = ++lastId_;
        QJsonObject request{{"command", QJsonArray{"get_property", property}}, {"request_id", id}};
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
        if (::write(fd_, line.constData(), line.size()) != line.size()) return {};
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            int nl;
            while ((nl = buffer_.indexOf('\n')) >= 0) {
                const QJsonObject reply = QJsonDocument::fromJson(buffer_.left(nl)).object();
                buffer_.remove(0, nl + 1);
                if (reply.value("request_id").toInt() == id)
                    return reply.value("error").toString() == "success" ? reply.value("data") : QJsonValue();
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char chunk[4096];
                const ssize_t n = ::read(fd_, chunk, sizeof chunk);
                if (n <= 0) return {};
                buffer_.append(chunk, n);
            }
        }
        return {};
    }

    void quit()
    {
        const QByteArray line = "{\"command\":[\"quit\"]}\n";
        (void)!::write(fd_, line.constData(), line.size());
    }

private:
    int fd_ = -1;
    int lastId_ = 0;
    QByteArray buffer_;
};

} // namespace

Result measureMpv(const Run& run)
{
    Result r;
    const QString socket = QDir::temp().filePath(QString("velmora-bench-mpv-%1.sock").arg(getpid()));
    QFile::remove(socket);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.setStandardOutputFile(QProcess::nullDevice());
    const double xBefore = run.xServer ? processCpuSeconds(run.xServer) : 0;
    mpv.start("mpv", {"--no-config", "--vo=x11", "--ao=null", "--hwdec=no", "--loop-file=inf",
                      "--geometry=0:0", "--no-terminal", "--speed=" + QString::number(run.rate),
                      "--input-ipc-server=" + socket, run.clip});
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
        moved += wrapAwareStep(last, now, length);
        last = now;
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    r.cpuSeconds = processCpuSeconds(pid);
    r.peakMiB = processPeakMiB(pid);
    r.dropped = ipc.get("frame-drop-count").toInteger(0) + ipc.get("decoder-frame-drop-count").toInteger(0);
    r.driftMs = (moved - run.rate * wallSeconds) * 1000.0;
    r.wallSeconds = wallSeconds;
    if (run.xServer) r.xServerCpu = processCpuSeconds(run.xServer) - xBefore;
    ipc.quit();
    if (!mpv.waitForFinished(5000)) {
        mpv.kill();
        mpv.waitForFinished();
    }
    QFile::remove(socket);
    r.ok = true;
    return r;
}

} // namespace playback_bench
