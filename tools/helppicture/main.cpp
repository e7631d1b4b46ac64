// Makes the help page's picture of the drawings (resources/help-drawings.png) with the program's
// own code: a clip-maker clip as the engine decodes it, a point tracked along it by the tracker,
// an angle, a calibrated line and a label, painted as saved pictures carry them.
//   velmora-help-picture <out.png>      (needs no display: QT_QPA_PLATFORM=offscreen is set)
#include "clipmaker.h"
#include "drawings/drawing_set.h"
#include "drawings/painting.h"
#include "drawings/tracker.h"
#include "media/clip_reader.h"
#include "media/initialise.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>

// Everything is built for one frame, number 20: the clip is made and reopened, the drawings
// gathered, then that frame is painted and saved. Exit code 2 means a wrong argument count, 1 an
// exception caught below, 0 a written picture.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-help-picture <out.png>\n");
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. It also replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::media::initialise();
    QGuiApplication app(argc, argv);
    using namespace velmora::drawings;
    try {
        velmora::testclips::ClipSpec recipe;
        recipe.format = "mp4-h264";
        recipe.width = 480;
        recipe.height = 270;
        recipe.frames = 30;
        recipe.movingSquare = true;
        recipe.unmarked = true;
        // Deletes the folder and the clip when it goes out of scope. The reader is declared later,
        // so it is destroyed first.
        QTemporaryDir folder;
        const std::string path = folder.filePath("clip.mp4").toStdString();
        velmora::testclips::makeClip(recipe, path);
        const auto reader = velmora::media::ClipReader::open(path);
        const TimeLine time{[&](int64_t n) { return reader->frameStart(n); }, 1.0};

        DrawingSet::Contents contents;
        const int64_t shown = 20;
        Drawing point;
        point.kind = Kind::Point;
        // The starting position comes from the same recipe as the clip, so changing the recipe
        // moves the point with it.
        const auto start = velmora::testclips::squareAt(recipe, 0);
        point.points = {QPointF(start.x, start.y)};
        // A negative lostAt means the track held. Otherwise the throw ends the run before a
        // picture is written.
        if (trackPoint(*reader, point, {0, shown, 2, {}}).lostAt >= 0) throw std::runtime_error("the square was lost");
        contents.drawings.push_back(point);

        const QPointF vertex(300, 80);
        // Sine is negated because image y grows downwards: 140 degrees and length 90 from (300,
        // 80) gives about (231, 22), up and to the left.
        auto polar = [](QPointF from, double degrees, double length) {
            const double r = degrees * std::numbers::pi / 180.0;
            return from + QPointF(std::cos(r) * length, -std::sin(r) * length);
        };
        Drawing angle;
        angle.kind = Kind::Angle;
        angle.frame = shown;
        // The vertex sits between the arm ends; arms at 200 and 140 degrees make a 60 degree
        // angle.
        angle.points = {polar(vertex, 200, 90), vertex, polar(vertex, 140, 90)};
        contents.drawings.push_back(angle);
        Drawing line;
        line.kind = Kind::Line;
        line.frame = shown;
        line.points = {{40, 40}, {40, 140}};
        contents.drawings.push_back(line);
        // Uses the line's own end points, so its 100 pixels stand for 1 m.
        contents.calibration = {{40, 40}, {40, 140}, 1.0, "m"};
        Drawing label;
        label.kind = Kind::Text;
        label.frame = shown;
        label.text = "corner";
        const auto at = velmora::testclips::squareAt(recipe, shown);
        label.points = {QPointF(at.x + at.side, at.y), QPointF(at.x + at.side + 20, at.y - 50)};
        contents.drawings.push_back(label);

        const auto picture = reader->picture(shown);
        // This QImage constructor only wraps the reader's pixels; copy() gives the painter a
        // buffer of its own.
        QImage image = QImage(picture->pixels.data(), picture->width, picture->height, picture->stride, QImage::Format_RGB32).copy();
        paintOnPicture(image, contents, shown, time, false);
        if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) throw std::runtime_error("cannot write the picture");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-help-picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
