// Processor time, memory and dropped frames while playing a 1080p H.264 clip with sound, drawn on
// the X server, for Velmora's media control and for mpv (--vo=x11) side by side.
//
//   velmora_bench_playback [--seconds S] [--rates 1,2,4] [--size 3840x2160]
// The X server's own processor time is shown when VELMORA_XSERVER_PID names its process
// (tests/support/on_display.sh sets it).
// Reports only; never fails on slow figures.
#include "measure.h"

#include "clipmaker.h"
#include "media/initialise.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace playback_bench;

namespace {

// Only the size varies from run to run, so two runs at the same size play the same clip. At 30/1
// frames a second the 600 frames last 20 s, with a key frame every second.
velmora::testclips::ClipSpec benchClip(int width, int height)
{
    velmora::testclips::ClipSpec recipe;
    recipe.format = "mp4-h264";
    recipe.width = width;
    recipe.height = height;
    recipe.rateNum = 30;
    recipe.rateDen = 1;
    recipe.frames = 600; // 20 s; longer runs loop
    recipe.keyInterval = 30;
    recipe.bFrames = 2;
    recipe.audio = true;
    recipe.demo = true; // something that moves, as a real clip does
    return recipe;
}

// A failed run gets a row with its error in place of the figures. The core column divides
// processor time by the seconds asked for, so 10 s of it over a 20 s run prints 50%, and several
// busy threads can take it above 100%.
void printRow(double rate, const char* player, const Result& r, double seconds)
{
    if (!r.ok) {
        std::printf("%-5g %-8s failed: %s\n", rate, player, r.error.toUtf8().constData());
        return;
    }
    // A count the player does not report stays at -1, as mpv's painted and unpainted do, and
    // prints as a dash. The QByteArray from each call lives until printf has returned, so
    // constData stays valid.
    auto orDash = [](long long v) { return v >= 0 ? QString::number(v).toUtf8() : QByteArray("-"); };
    std::printf("%-5g %-8s %8.2f %6.0f%% %9.2f %9.0f %8lld %8s %9s %9.0f\n", rate, player, r.cpuSeconds,
                100.0 * r.cpuSeconds / seconds, r.xServerCpu, r.peakMiB, r.dropped,
                orDash(r.painted).constData(), orDash(r.unpainted).constData(), r.driftMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    velmora::media::initialise();
    if ((argc == 6 || argc == 7) && QString(argv[1]) == "--play") {
        Run run{QString::fromLocal8Bit(argv[2]), QString(argv[3]).toDouble(), QString(argv[4]).toDouble(), 0,
                QString(argv[5]) == "look", argc == 7 ? QString::fromLocal8Bit(argv[6]) : QString()};
        return playInThisProcess(run);
    }
    QCoreApplication app(argc, argv);
    double seconds = 20;
    int width = 1920;
    int height = 1080;
    QList<double> rates{1, 2, 4};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds") seconds = args[i + 1].toDouble();
        if (args[i] == "--size") {
            const QStringList wh = args[i + 1].split('x');
            width = wh.value(0).toInt();
            height = wh.value(1).toInt();
        }
        if (args[i] == "--rates") {
            rates.clear();
            for (const QString& r : args[i + 1].split(',')) rates.append(r.toDouble());
        }
    }
    const auto recipe = benchClip(width, height);
    std::printf("Making or finding the clip (%d x %d, 30 fps, %s with sound, 20 s)...\n", width, height,
                velmora::testclips::videoCodecName(recipe.format).c_str());
    std::fflush(stdout);
    Run run;
    run.clip = QString::fromStdString(velmora::testclips::fixtureClip(recipe));
    run.seconds = seconds;
    run.xServer = static_cast<pid_t>(qEnvironmentVariableIntValue("VELMORA_XSERVER_PID"));

    std::printf("Clip %s\nDisplay %s; %g s of playing per run, looping; sound: Velmora SDL %s, mpv --ao=null\n\n",
                run.clip.toUtf8().constData(), qgetenv("DISPLAY").constData(), seconds,
                qEnvironmentVariable("SDL_AUDIODRIVER", "default").toUtf8().constData());
    std::printf("%-5s %-8s %8s %7s %9s %9s %8s %8s %9s %9s\n", "rate", "player", "cpu s", "core", "X cpu s",
                "peak MiB", "dropped", "painted", "unpainted", "drift ms");
    for (double rate : rates) {
        run.rate = rate;
        printRow(rate, "velmora", measureVelmora(run, app.applicationFilePath()), seconds);
        printRow(rate, "mpv", measureMpv(run), seconds);
    }
    // Two 1080p30 clips compared side by side, played together at 1x, beside one alone.
    if (width == 1920 && height == 1080) {
        velmora::testclips::ClipSpec other = recipe;
        other.frames += 60; // another file, 22 s
        run.second = QString::fromStdString(velmora::testclips::fixtureClip(other));
        run.rate = 1;
        std::printf("\nTwo clips compared side by side (the second %d frames), played together at 1x, beside one alone:\n",
                    other.frames);
        printRow(1, "velmora", measureVelmora(Run{run.clip, 1, seconds, run.xServer, false, {}}, app.applicationFilePath()),
                 seconds);
        const Result pairResult = measureVelmora(run, app.applicationFilePath());
        printRow(1, "pair", pairResult, seconds);
        if (pairResult.ok)
            std::printf("      pairs painted that belong to no single time: %lld\n", pairResult.offPairs);
        run.second.clear();
    }
    // Looking closer at 1x beside plain play: magnified four times and every frame deinterlaced.
    run.rate = 1;
    run.look = true;
    std::printf("\nMagnified 4x and deinterlaced (bwdif on every frame), beside the plain rows above:\n");
    printRow(1, "velmora", measureVelmora(run, app.applicationFilePath()), seconds);
    printRow(1, "mpv", measureMpv(run), seconds);
    std::printf("\ncpu s: the player process from its start to the end of the run; X cpu s: the X server\n"
                "meanwhile (drawing). dropped: the player's own count (Velmora: frames the engine skipped to\n"
                "keep time; mpv: frame-drop-count plus decoder-frame-drop-count). painted / unpainted\n"
                "(Velmora): distinct pictures painted, and clip frames passed over without reaching the\n"
                "screen for any reason. drift: clip time moved minus rate x wall time.\n");
    return 0;
}
