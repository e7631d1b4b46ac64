// Velmora's side: the program's windows in a child process (this benchmark run again with
// --serve), which says where its buttons and picture are and takes setup commands on its
// standard input. Every measured input reaches it through the X server.
#include "subject.h"
#include "xscreen.h"

#include "app/application.h"
#include "app/main.h"
#include "common/errorreport.h"
#include "compare/session.h"
#include "control/activemovie.h"
#include "drawings/drawing_set.h"
#include "playback/videofrm.h"
#include "view/picture_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextStream>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace window_bench {

namespace {

// Where the band lies in the picture: the clip maker draws it between 4 % and 20 % of the height.
QRect bandStrip(const QRect& picture)
{
    return QRect(picture.x(), picture.y() + picture.height() * 11 / 100, picture.width(), 12);
}

// Trimming drops the newline. An empty line still gives one empty word, so w[0] can be read
// without a check.
QStringList words(const QByteArray& line) { return QString::fromUtf8(line).trimmed().split(' '); }

class VelmoraSubject final : public Subject {
public:
    VelmoraSubject(XScreen& screen, const Clip& clip, const QString& self, QPoint origin) : screen_(screen)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own settings folder: nothing of the user's placement or sizes leaks in.
        env.insert("XDG_CONFIG_HOME", QDir::temp().filePath(QString("velmora-bench-window-%1").arg(getpid())));
        child_.setProcessEnvironment(env);
        child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // serveVelmora() reads the origin from argv[3] and argv[4], so the order of these
        // arguments is fixed.
        child_.start(self, {"--serve", clip.path, QString::number(origin.x()), QString::number(origin.y())});
        if (!child_.waitForStarted(10000)) throw std::runtime_error("the Velmora child did not start");
        for (;;) {
            // The limit starts anew for each line. READY comes last, so by then both buttons and
            // the picture are known; lines with another first word are passed over.
            const QStringList w = words(readLine(120000));
            if (w[0] == "READY") break;
            if (w[0] == "PREV") prev_ = QPoint(w[1].toInt(), w[2].toInt());
            if (w[0] == "NEXT") next_ = QPoint(w[1].toInt(), w[2].toInt());
            if (w[0] == "PICTURE") picture_ = QRect(w[1].toInt(), w[2].toInt(), w[3].toInt(), w[4].toInt());
            if (w[0] == "FAILED") throw std::runtime_error(("Velmora: " + w.mid(1).join(' ')).toStdString());
        }
    }

    ~VelmoraSubject() override
    {
        child_.write("quit\n");
        if (!child_.waitForFinished(5000)) {
            child_.kill();
            child_.waitForFinished();
        }
    }

    QString name() const override { return "Velmora"; }
    QRect band() const override { return bandStrip(picture_); }

    // The reply says only that the child has taken the command, not that the frame is on the
    // screen. It must still be read, or the next ask() would get it as its own answer.
    void goTo(int64_t n) override { ask(QString("seek %1").arg(n)); }
    void aimBack() override { screen_.movePointer(prev_); }
    void aimForward() override { screen_.movePointer(next_); }
    void pressBack() override { screen_.click(); }
    void pressForward() override { screen_.click(); }
    void aimKeys() override
    {
        screen_.movePointer(picture_.center());
        screen_.focusUnderPointer();
    }
    void keyBack() override { screen_.key("Left"); }
    void keyForward() override { screen_.key("Right"); }

    int64_t aimSeek(int64_t) override
    {
        const QStringList w = ask("tracker");
        screen_.movePointer(QPoint(w[1].toInt(), w[2].toInt()));
        return w[3].toLongLong();
    }
    void pressSeek() override { screen_.click(); }
    bool addDrawings(int count) override { return ask(QString("drawings %1").arg(count))[0] == "OK"; }

    QRect setView(double scale, QPointF centre, bool mirrored) override
    {
        const QStringList w = ask(QString("view %1 %2 %3 %4").arg(scale).arg(centre.x()).arg(centre.y()).arg(mirrored ? 1 : 0));
        return QRect(w.value(1).toInt(), w.value(2).toInt(), w.value(3).toInt(), w.value(4).toInt());
    }
    QRect picture() const override { return picture_; }
    void setGhosts(int before, int after) override { ask(QString("ghosts %1 %2").arg(before).arg(after)); }
    bool ghostsComplete(int64_t n) override
    {
        const QStringList w = ask("ghostsdone");
        return w.value(1).toLongLong() == n && w.value(2) == w.value(3);
    }
    std::pair<QRect, QRect> compareWith(const QString& path) override
    {
        const QStringList w = ask("compare " + path);
        if (w.value(0) != "PAIR") throw std::runtime_error(("Velmora could not compare: " + w.join(' ')).toStdString());
        auto rect = [&](int at) { return QRect(w[at].toInt(), w[at + 1].toInt(), w[at + 2].toInt(), w[at + 3].toInt()); };
        return {rect(1), rect(5)};
    }

private:
    QByteArray readLine(int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        // Output arrives in pieces, so part of a line keeps the loop waiting. If the child exits,
        // waitForReadyRead() returns false and the method throws without using up the limit.
        while (!child_.canReadLine()) {
            if (timer.elapsed() > limitMs || !child_.waitForReadyRead(limitMs))
                throw std::runtime_error("the Velmora child stopped answering");
        }
        return child_.readLine();
    }

    QStringList ask(const QString& command)
    {
        child_.write((command + "\n").toUtf8());
        child_.waitForBytesWritten(1000);
        return words(readLine(20000));
    }

    XScreen& screen_;
    QProcess child_;
    QPoint prev_, next_;
    QRect picture_;
};

QPoint centreOnScreen(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// `count` drawings of every kind spread over the picture below the band, on the whole clip.
void addBenchDrawings(TActiveMovie& am, int count)
{
    using namespace velmora::drawings;
    const QSize size(am.ImageSourceWidth(), am.ImageSourceHeight());
    DrawingSet::Contents contents;
    contents.calibration = {{0, 0}, {0, 100}, 50.0, "cm"};
    for (int i = 0; i < count; ++i) {
        Drawing d;
        d.kind = kKinds[size_t(i) % std::size(kKinds)];
        d.lifetime.span = Lifetime::Span::Clip;
        // A grid over the lower two thirds, clear of the band the benchmark reads.
        const QPointF at(size.width() * (0.08 + 0.84 * ((i % 10) / 9.0)), size.height() * (0.35 + 0.55 * ((i / 10) % 5) / 4.0));
        const double r = size.height() * 0.05;
        switch (d.kind) {
        case Kind::Angle: d.points = {at + QPointF(-r, 0), at, at + QPointF(r * 0.5, -r)}; break;
        case Kind::Point: d.points = {at}; break;
        case Kind::FreeHand:
            for (int k = 0; k < 40; ++k) d.points.push_back(at + QPointF(r * std::cos(k * 0.3) * k / 40.0, r * std::sin(k * 0.3) * k / 40.0));
            break;
        case Kind::Text: d.text = QString("label %1").arg(i); d.points = {at, at + QPointF(r, -r)}; break;
        default: d.points = {at, at + QPointF(r, r * 0.6)}; break;
        }
        contents.drawings.push_back(d);
    }
    am.drawings().reset(std::move(contents));
}

// The reply to "tracker": a point on the tracker's groove right of its handle, where a click
// pages forward, and the frame that paging asks for.
QString trackerAim(TActiveMovie& am)
{
    auto* tracker = am.findChild<QSlider*>("tracker");
    QStyleOptionSlider option;
    // initFrom() fills in only the general widget state; the style needs the range and position
    // set below to work out where the handle is.
    option.initFrom(tracker);
    option.orientation = tracker->orientation();
    option.minimum = tracker->minimum();
    option.maximum = tracker->maximum();
    option.sliderPosition = tracker->sliderPosition();
    option.sliderValue = tracker->value();
    const QRect handle =
        tracker->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, tracker);
    const QPoint at = tracker->mapToGlobal(QPoint(handle.right() + 12, handle.center().y()));
    // With value 100, page step 10 and maximum 105 the click asks for 105, not 110.
    const int64_t target = std::min<int64_t>(tracker->value() + tracker->pageStep(), tracker->maximum());
    return QString("TRACKER %1 %2 %3").arg(at.x()).arg(at.y()).arg(target);
}

// "view SCALE CX CY MIRRORED": the view's state as the keys, the drag and the wheel would leave
// it; the reply names where the overview lies on the screen ("VIEW x y w h", empty when none).
QString setView(TActiveMovie& am, const QStringList& w)
{
    velmora::view::PictureView& view = am.view();
    view.setViewState({w.value(1).toDouble(), QPointF(w.value(2).toDouble(), w.value(3).toDouble()), w.value(4) == "1"});
    const QRect box = view.mapping().overview().toAlignedRect();
    const QPoint at = box.isEmpty() ? QPoint() : view.mapToGlobal(box.topLeft());
    return QString("VIEW %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(box.width()).arg(box.height());
}

// "ghosts B A": the ghosts on with B before and A after (the rest as at first), off for 0 0.
void setGhosts(TActiveMovie& am, const QStringList& w)
{
    velmora::view::GhostSettings s = am.view().ghosts();
    s.before = w.value(1).toInt();
    s.after = w.value(2).toInt();
    s.on = s.before > 0 || s.after > 0;
    am.view().setGhosts(s);
}

// "ghostsdone": "GHOSTS frame shown wanted" of the picture the view has drawn, once it has.
QString ghostsDone(TActiveMovie& am)
{
    velmora::view::PictureView& view = am.view();
    return QString("GHOSTS %1 %2 %3").arg(view.shownFrame()).arg(view.ghostsShown()).arg(view.ghostsWanted());
}

// "compare <path>": the control's clip and that one side by side, one frame a step, paused on
// frame 0 of both, the video window back below the control panel; "PAIR" and the two pictures.
QString startComparing(TfMain& window, QPoint origin, const QString& path)
{
    try {
        window.CompareWith(path);
    } catch (const std::exception& e) {
        return QString("FAILED ") + e.what();
    }
    if (!fVideo->comparison) return "FAILED the comparison did not start";
    window.findChild<QSlider*>("tbFrameRate")->setValue(1);
    fVideo->am->setDisplayMode(1);
    fVideo->move(origin + QPoint(0, window.frameGeometry().height() + 8));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QString reply = "PAIR";
    for (velmora::view::PictureView* v : {&fVideo->comparison->firstView(), &fVideo->comparison->secondView()}) {
        const QPoint at = v->mapToGlobal(QPoint(0, 0));
        reply += QString(" %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(v->width()).arg(v->height());
    }
    return reply;
}

} // namespace

std::unique_ptr<Subject> startVelmora(XScreen& screen, const Clip& clip, const QString& self, QPoint origin)
{
    return std::make_unique<VelmoraSubject>(screen, clip, self, origin);
}

int serveVelmora(int argc, char** argv, const QString& clip)
{
    velmora::ErrorReport errors;
    VelmoraApplication app(argc, argv, &errors);
    QApplication::setQuitOnLastWindowClosed(false);
    const QPoint origin(QString(argv[3]).toInt(), QString(argv[4]).toInt());
    auto* window = new TfMain(errors);
    fVideo = new TfVideo(errors);
    window->attachVideoWindow(*fVideo);
    window->commandLineFiles = {clip};
    window->move(origin);
    window->show();
    auto* prev = window->findChild<QToolButton*>("sbPrevFrame");
    auto* next = window->findChild<QToolButton*>("sbNextFrame");
    QElapsedTimer timer;
    timer.start();
    while (!prev->isEnabled() && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    if (!prev->isEnabled()) {
        std::printf("FAILED the clip did not load\n");
        return 1;
    }
    TActiveMovie& am = *fVideo->am;
    am.Pause();
    // One frame per click, as a user studying motion sets the bar.
    window->findChild<QSlider*>("tbFrameRate")->setValue(1);
    am.setDisplayMode(1);
    window->move(origin);
    fVideo->move(origin + QPoint(0, window->frameGeometry().height() + 8));
    timer.restart();
    while (timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const int panel = am.findChild<QWidget*>("panel")->height();
    const QPoint topLeft = am.mapToGlobal(QPoint(0, 0));
    const QPoint p = centreOnScreen(prev), n = centreOnScreen(next);
    std::printf("PREV %d %d\nNEXT %d %d\nPICTURE %d %d %d %d\nREADY\n", p.x(), p.y(), n.x(), n.y(), topLeft.x(),
                topLeft.y(), am.width(), am.height() - panel);
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QStringList w = words(pending.left(nl));
            pending.remove(0, nl + 1);
            QString reply = "OK";
            if (w[0] == "quit") {
                QCoreApplication::quit();
                return;
            }
            if (w[0] == "seek") am.setCurrentPosition(w[1].toDouble());
            if (w[0] == "tracker") reply = trackerAim(am);
            if (w[0] == "view") reply = setView(am, w);
            if (w[0] == "drawings") addBenchDrawings(am, w[1].toInt());
            if (w[0] == "ghosts") setGhosts(am, w);
            if (w[0] == "ghostsdone") reply = ghostsDone(am);
            if (w[0] == "compare") reply = startComparing(*window, origin, w.mid(1).join(' '));
            std::printf("%s\n", reply.toUtf8().constData());
            std::fflush(stdout);
        }
    });
    const int rc = QApplication::exec();
    std::_Exit(rc); // the windows' teardown measures nothing
}

} // namespace window_bench
