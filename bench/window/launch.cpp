// From the launch to a picture on the screen: the velmora program started with a long clip, and
// the mpv program with the same clip, each alone on the X server, timed until the screen shows a
// frame of the clip (read from the clip maker's pattern in the root window's pixels). Velmora's
// first open (nothing kept: the picture shows while the frames are counted) and its second (the
// frame index kept by the first), from the page cache (warm) and with the clip (and the kept
// index) dropped from it (cold). Reports; never fails on its figures.
//
//   velmora_bench_launch [--rounds N] clip...   (bench/run-engine.sh --long runs it on its clips)
#include "page_cache.h"
#include "series.h"
#include "xscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <cstdio>

using bench::Series;
using window_bench::XScreen;

namespace {

constexpr int kLimitMs = 60000;

struct Launch {
    double pictureMs = -1; // the launch to the first frame of the clip on the screen
    double keptMs = -1;    // the launch to the frame index kept (Velmora's first open)
};

QRect wholeScreen()
{
    Display* d = XOpenDisplay(nullptr);
    const QRect r(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
    XCloseDisplay(d);
    return r;
}

// The frame index the program keeps in its cache folder: the one entry there, once it is written.
QString keptEntry(const QString& cacheHome)
{
    const QStringList entries = QDir(cacheHome + "/velmora").entryList({"*.index"}, QDir::Files);
    return entries.size() == 1 ? cacheHome + "/velmora/" + entries.front() : QString();
}

// Runs `program` until a frame of the clip is on the screen (and, with `cacheHome`, until the
// program has kept the clip's frame index there), then kills it and waits until its windows
// have left the screen.
Launch launch(XScreen& screen, Series& polls, const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment, const QString& cacheHome = {})
{
    const QRect all = wholeScreen();
    Launch l;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer since;
    since.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return l;
    while (since.elapsed() < kLimitMs && (l.pictureMs < 0 || (!cacheHome.isEmpty() && l.keptMs < 0))) {
        if (l.pictureMs < 0) {
            const qint64 before = since.nsecsElapsed();
            const int64_t shown = screen.frameIn(all);
            polls.add((since.nsecsElapsed() - before) / 1e6);
            if (shown >= 0) l.pictureMs = since.nsecsElapsed() / 1e6;
        }
        if (!cacheHome.isEmpty() && l.keptMs < 0 && !keptEntry(cacheHome).isEmpty())
            l.keptMs = since.nsecsElapsed() / 1e6;
        if (l.pictureMs >= 0) QThread::msleep(2);
    }
    process.kill();
    process.waitForFinished(10000);
    QElapsedTimer gone;
    gone.start();
    while (screen.frameIn(all) >= 0 && gone.elapsed() < 10000) QThread::msleep(5);
    return l;
}

struct Figures {
    Series velmoraFirst[2], velmoraKept[2], velmoraSecond[2], mpv[2];
};

void row(const char* what, const Series& s, const char* note = "")
{
    std::printf("  %-48s %8.0f ms  (%d runs) %s\n", what, s.median(), static_cast<int>(s.ms.size()), note);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    QStringList clips;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else
            clips << args[i];
    }
    if (clips.isEmpty()) {
        std::fprintf(stderr, "usage: velmora_bench_launch [--rounds N] clip...\n");
        return 2;
    }
    XScreen screen;
    Series polls;
    const QString velmora = QStringLiteral(VELMORA_PROGRAM);
    std::printf("\nFrom the launch to a frame of the clip on the screen: the velmora program (%s) and the mpv\n"
                "program, each alone on the X server, %d rounds; medians. Cold: the clip (and the kept index)\n"
                "dropped from the page cache before the launch; the programs' own files stay cached.\n",
                velmora.toLocal8Bit().constData(), rounds);
    for (const QString& clip : clips) {
        Figures f;
        for (int cold = 0; cold < 2; ++cold) {
            for (int round = 0; round < rounds; ++round) {
                QTemporaryDir home;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("XDG_CONFIG_HOME", home.filePath("config"));
                env.insert("XDG_CACHE_HOME", home.filePath("cache"));
                env.insert("SDL_AUDIODRIVER", "dummy");
                env.insert("QT_QPA_PLATFORM", "xcb");
                auto runVelmora = [&] {
                    if (cold) bench::evictFromPageCache(clip.toStdString());
                    const Launch first = launch(screen, polls, velmora, {"--", clip}, env, home.filePath("cache"));
                    f.velmoraFirst[cold].add(first.pictureMs);
                    if (first.keptMs >= 0) f.velmoraKept[cold].add(first.keptMs);
                    if (cold) {
                        bench::evictFromPageCache(clip.toStdString());
                        bench::evictFromPageCache(keptEntry(home.filePath("cache")).toStdString());
                    }
                    f.velmoraSecond[cold].add(launch(screen, polls, velmora, {"--", clip}, env).pictureMs);
                };
                auto runMpv = [&] {
                    if (cold) bench::evictFromPageCache(clip.toStdString());
                    f.mpv[cold].add(launch(screen, polls, "mpv",
                                           {"--no-config", "--vo=x11", "--ao=null", "--hwdec=no", "--keep-open=yes",
                                            "--pause", "--osd-level=0", "--no-osc", "--force-window=yes",
                                            "--no-terminal", "--geometry=+0+0", "--", clip},
                                           env)
                                        .pictureMs);
                };
                // Alternate who goes first, so that neither always gets the quieter moment.
                if (round % 2 == 0) {
                    runVelmora();
                    runMpv();
                } else {
                    runMpv();
                    runVelmora();
                }
            }
        }
        std::printf("\n%s\n", QFileInfo(clip).fileName().toLocal8Bit().constData());
        const char* how[2] = {"warm", "cold"};
        for (int cold = 0; cold < 2; ++cold) {
            const double mpv = f.mpv[cold].median();
            char goal[120];
            std::printf("  %s\n", how[cold]);
            row("mpv: launch to picture", f.mpv[cold]);
            std::snprintf(goal, sizeof goal, "(goal <= mpv x 1.2 + 150 = %.0f ms)", mpv * 1.2 + 150);
            row("Velmora, first open: launch to picture", f.velmoraFirst[cold], cold ? goal : "");
            row("Velmora, first open: launch to the index kept", f.velmoraKept[cold]);
            std::snprintf(goal, sizeof goal, "(goal <= mpv + 100 = %.0f ms)", mpv + 100);
            row("Velmora, second open: launch to picture", f.velmoraSecond[cold], goal);
        }
    }
    std::printf("\nThe screen was read every %.1f ms (median; one XGetImage of the whole root window and a\n"
                "search for the clip maker's pattern), which the timings include.\n", polls.median());
    return 0;
}
