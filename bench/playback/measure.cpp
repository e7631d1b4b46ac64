/*
 * Reads a live process's processor time and peak memory from Linux's /proc, and turns a Result
 * into one line of text and back. The playing child prints that line and its parent parses it, so
 * writer and parser must agree on the keys. The /proc readers give 0 when the process has gone, so
 * callers must ask before it ends.
 */
#include "measure.h"

#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace playback_bench {

double processCpuSeconds(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Counting from the state field after the name, utime and stime are entries 11 and 12, so 13
    // are needed. With 100 ticks a second, 250 and 50 ticks make 3 s.
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks; // utime, stime
}

double processPeakMiB(pid_t pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // The kernel gives VmHWM in kB: 204800 becomes 200 MiB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QString resultLine(const Result& r)
{
    return QString("RESULT cpu=%1 peak=%2 dropped=%3 painted=%4 drift=%5 wall=%6 unpainted=%7 offpairs=%8")
        .arg(r.cpuSeconds, 0, 'f', 3)
        .arg(r.peakMiB, 0, 'f', 1)
        .arg(r.dropped)
        .arg(r.painted)
        .arg(r.driftMs, 0, 'f', 1)
        .arg(r.wallSeconds, 0, 'f', 3)
        .arg(r.unpainted)
        .arg(r.offPairs);
}

Result parseResultLine(const QString& line)
{
    Result r;
    if (!line.startsWith("RESULT ")) {
        r.error = line.trimmed();
        return r;
    }
    // Keys are matched by name, so their order is free; an unknown key is ignored and a missing
    // one keeps the Result's default.
    for (const QString& field : line.mid(7).split(' ', Qt::SkipEmptyParts)) {
        const QString key = field.section('=', 0, 0);
        const QString value = field.section('=', 1);
        if (key == "cpu") r.cpuSeconds = value.toDouble();
        else if (key == "peak") r.peakMiB = value.toDouble();
        else if (key == "dropped") r.dropped = value.toLongLong();
        else if (key == "painted") r.painted = value.toLongLong();
        else if (key == "drift") r.driftMs = value.toDouble();
        else if (key == "wall") r.wallSeconds = value.toDouble();
        else if (key == "unpainted") r.unpainted = value.toLongLong();
        else if (key == "offpairs") r.offPairs = value.toLongLong();
    }
    r.ok = true;
    return r;
}

} // namespace playback_bench
