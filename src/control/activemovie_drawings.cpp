// Drawing on the frame and measuring it: the clip's drawings loaded with it and kept beside it,
// the "Drawings" part of the picture's menu, calibration, tracking a point, the measurements'
// CSV and the drawings on saved pictures.
#include "control/activemovie.h"

#include "control/paths.h"
#include "drawings/drawing_set.h"
#include "drawings/drawing_store.h"
#include "drawings/drawing_tools.h"
#include "drawings/measurements.h"
#include "drawings/painting.h"
#include "drawings/tracker.h"
#include "frame_export.h"
#include "media/cancel_token.h"
#include "media/clip_reader.h"
#include "media/media_error.h"
#include "media/player.h"
#include "media/user_files.h"
#include "view/picture_view.h"

#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

using velmora::drawings::DrawingTools;
using velmora::media::MediaError;
using Tool = DrawingTools::Tool;

namespace {

// The tools as the menu offers them, with the keys that choose them.
struct ToolEntry {
    Tool tool;
    // Also the key by which buildDrawingsMenu finds the action again when the tool changes, so
    // each entry needs its own.
    const char* objectName;
    // Qt shows what follows the tab in the menu's shortcut column; it is text only and binds no
    // key. The words are translated when the menu is built.
    const char* text;
};
constexpr ToolEntry kTools[] = {
    {Tool::Pointer, "toolPointer", QT_TRANSLATE_NOOP("TActiveMovie", "Pointer\tEsc")},
    {Tool::Line, "toolLine", QT_TRANSLATE_NOOP("TActiveMovie", "Line\tD")},
    {Tool::Arrow, "toolArrow", QT_TRANSLATE_NOOP("TActiveMovie", "Arrow\tShift+D")},
    {Tool::Angle, "toolAngle", QT_TRANSLATE_NOOP("TActiveMovie", "Angle (three clicks, the vertex second)\tA")},
    {Tool::Inclination, "toolInclination", QT_TRANSLATE_NOOP("TActiveMovie", "Angle to the horizontal\tH")},
    {Tool::Circle, "toolCircle", QT_TRANSLATE_NOOP("TActiveMovie", "Circle\tC")},
    {Tool::Point, "toolPoint", QT_TRANSLATE_NOOP("TActiveMovie", "Point\tX")},
    {Tool::FreeHand, "toolFreeHand", QT_TRANSLATE_NOOP("TActiveMovie", "Free hand\tF")},
    {Tool::Text, "toolText", QT_TRANSLATE_NOOP("TActiveMovie", "Text label\tT")},
    {Tool::Calibrate, "toolCalibrate", QT_TRANSLATE_NOOP("TActiveMovie", "Calibrate: a line of known length")},
};

// "1.8 m", "30cm", "0,5 m": the length and its unit; nothing where it is none of those.
std::optional<std::pair<double, QString>> parseLength(const QString& text)
{
    // Static, so the pattern is compiled once. It has no place for a sign, and the unit is
    // required: "-2 m" and "30" both fail to match.
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]+(?:[.,][0-9]*)?)\\s*(cm|m)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    // QString reads numbers with a dot whatever the user's locale, so "0,5" becomes "0.5" first.
    const double value = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // "0 m" fits the pattern but measures nothing, and a run of digits too long for a double fails
    // here too.
    if (!ok || !(value > 0.0) || !std::isfinite(value)) return std::nullopt;
    // The pattern ignores case, so "CM" is brought down to "cm" and callers meet just two
    // spellings.
    return std::pair{value, match.captured(2).toLower()};
}

} // namespace

QString TActiveMovie::drawingsFile() const { return drawingStore_ ? drawingStore_->file() : QString(); }

// The capture rate is worked out now, so a time line made earlier does not follow a later change
// of rate. Its frameStart asks this control's player, so it must not outlive the control.
velmora::drawings::TimeLine TActiveMovie::timeLine()
{
    velmora::drawings::TimeLine time;
    time.frameStart = [this](int64_t n) { return player().frameStart(n); };
    const double capture = CaptureRate();
    // Real seconds in one second of the clip: filmed at 240 and played at 30 frames a second gives
    // 30 / 240 = 0.125. Where either rate is unknown, clip time counts as real time.
    time.realPerClipSecond = capture > 0.0 && clipFrameRate_ > 0.0 ? clipFrameRate_ / capture : 1.0;
    return time;
}

// Called for each clip that arrives, and with loaded false where there is none, which leaves an
// empty set and no store.
void TActiveMovie::loadDrawings(bool loaded, int64_t frameCount)
{
    drawingTools_->setTool(drawingTools_->tool()); // whatever was under way belongs to the old clip
    // The store goes before the set is emptied: the handler that saves changes then has nowhere to
    // write, so the emptying cannot reach the old clip's file.
    drawingStore_.reset();
    drawings_->reset();
    if (!loaded || fileName_.isEmpty()) return;
    const QString dataFolder = QFile::decodeName(QByteArray::fromStdString(velmora::media::userDataFolder()));
    drawingStore_ = std::make_unique<velmora::drawings::DrawingStore>(
        velmora::drawings::store::ClipFacts{fileName_, QString::fromStdString(clipKey_), frameCount}, dataFolder);
    auto found = drawingStore_->load();
    // Drawings made for this clip are shown straight away. Those made for another are held back in
    // found until the user has agreed.
    if (found.decoded && !found.otherClip) drawings_->reset(std::move(found.decoded->contents));
    if (found.error.isEmpty() && !found.otherClip) return;
    // Told and asked once the load is through, not from inside the engine's news; only while the
    // same clip is still the one loaded.
    QTimer::singleShot(0, this, [this, found = std::move(found), open = openNumber_]() mutable {
        // openNumber_ goes up with each file set, so a number that differs from the captured one
        // means this news is about an earlier clip.
        if (open != openNumber_ || !drawingStore_) return;
        guarded([&] {
            // Thrown inside guarded, so that it reaches the error handler and does not escape into
            // Qt's event loop.
            if (!found.error.isEmpty()) throw MediaError(found.error.toStdString());
            const QString question =
                tr("The drawings in \"%1\" were made for another file (\"%2\", or this clip before it was changed). "
                   "Show them with this clip? They are then kept for it.")
                    .arg(QDir::toNativeSeparators(found.file), found.decoded->clipName);
            if (!choosers_.takeOtherDrawings(window(), question)) return;
            drawingStore_->adopt();
            drawings_->reset(std::move(found.decoded->contents));
        });
    });
}

void TActiveMovie::setIncludeDrawings(bool on)
{
    // The menu's action both calls this and listens to its signal; stopping at an equal value
    // keeps the two from answering each other.
    if (on == includeDrawings_) return;
    includeDrawings_ = on;
    emit includeDrawingsChanged(on);
}

// At least 1, since a step of 0 would never move on.
void TActiveMovie::setTrackEvery(int frames) { trackEvery_ = std::clamp(frames, 1, 1000); }

void TActiveMovie::drawOnSaved(QImage& picture, int64_t frame)
{
    // A comparison's picture holds two views: their drawings are each view's own.
    if (includeDrawings_ && !comparison_) velmora::drawings::paintOnPicture(picture, drawings_->contents(), frame, timeLine(), view_->mirrored());
}

// Takes the line drawn with the calibration tool, asks for its real length and hands both to the
// set. The tool returns to the pointer before the question, so also when the user gives no length.
void TActiveMovie::calibrate(QPointF a, QPointF b, QWidget* dialogParent)
{
    const double pixels = velmora::drawings::distance(a, b);
    drawingTools_->setTool(Tool::Pointer);
    // Two points less than a pixel apart are a click rather than a line, and no scale can be taken
    // from them.
    if (pixels < 1.0) return;
    const QString text = choosers_.calibrationLength(dialogParent ? dialogParent : window(), pixels);
    if (text.isEmpty()) return;
    const auto length = parseLength(text);
    if (!length) throw MediaError(tr("\"%1\" is no length: give a number with cm or m, as 1.8 m or 30 cm").arg(text).toStdString());
    drawings_->setCalibration({a, b, length->first, length->second});
}

// Follows the selected point through the clip with a reader of its own, under a progress dialog,
// then puts the result back into the set. It runs to the selection's end or, failing that, to the
// clip's last frame.
void TActiveMovie::trackSelectedPoint(QWidget* dialogParent)
{
    const auto snap = player().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    const velmora::drawings::Drawing* selected = drawings_->find(drawingTools_->selected());
    if (!selected || selected->kind != velmora::drawings::Kind::Point)
        throw MediaError("Select a point to track first (the point tool X places one)");
    // A copy, because find gives a pointer into the set: the tracking works on this one, and the
    // set changes only at replace.
    velmora::drawings::Drawing point = *selected;
    velmora::drawings::TrackRun run;
    // The frame on screen comes first, as that is where the user sees the point; the engine's
    // position serves while no frame is shown.
    run.from = view_->shownFrame() >= 0 ? view_->shownFrame() : snap.position;
    // From frame 50 of a 200-frame clip, a selection ending at 80 gives 50 to 80. One ending at 30
    // lies behind, so the run goes to 199.
    run.last = SelectionEnd() > run.from ? SelectionEnd() : snap.info.frameCount - 1;
    run.every = trackEvery_;
    if (run.last <= run.from) return;
    velmora::drawings::TrackOutcome outcome;
    const QString path = fileName_;
    const auto deinterlace = snap.deinterlace;
    // The work writes to outcome and point by reference, and both are read straight after this
    // call. Progress counts from the run's start: frames 50 to 80 report 0 to 30.
    velmora::frames::runWithProgress(
        dialogParent ? dialogParent : window(), {tr("Track point"), tr("Following the point…")}, run.last - run.from,
        [&](const velmora::media::CancelToken& cancel, const velmora::frames::Progress& progress) {
            const auto reader = velmora::frames::openExportReader(path, deinterlace, cancel);
            if (!reader) return;
            outcome = velmora::drawings::trackPoint(*reader, point, run, [&](int64_t n) {
                progress(n - run.from, {});
                // False asks the tracking to stop, which is how a cancel in the dialog reaches it.
                return !cancel.cancelled();
            });
        });
    // Comes before the check for a lost point, since the throw below would otherwise drop the
    // places found up to the loss.
    drawings_->replace(point);
    if (outcome.lostAt >= 0)
        throw MediaError(tr("The point was lost at frame %1 of \"%2\": place it there by hand and track it again from there")
                             .arg(outcome.lostAt)
                             .arg(QFileInfo(fileName_).fileName())
                             .toStdString());
}

void TActiveMovie::exportMeasurements(QWidget* dialogParent)
{
    if (!ready(player().snapshot())) return;
    // The proposed name keeps the clip's own ending, so run.mp4 and run.mov in one folder get
    // run.mp4.csv and run.mov.csv and do not claim the same file.
    const QString path = choosers_.measurementsFile(dialogParent ? dialogParent : window(),
                                                    QDir(QFileInfo(fileName_).absolutePath())
                                                        .filePath(QFileInfo(fileName_).fileName() + QStringLiteral(".csv")));
    if (path.isEmpty()) return;
    const QByteArray csv = velmora::drawings::measurementsCsv(drawings_->contents(), timeLine());
    // QSaveFile writes beside the target and replaces it at commit, so a failed export leaves an
    // older CSV as it was.
    QSaveFile out(path);
    // Always throws, so the code after a call to it needs no return.
    const auto fail = [&](const QString& reason) {
        throw MediaError(tr("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
    };
    if (!out.open(QIODevice::WriteOnly)) fail(out.errorString());
    if (out.write(csv) != csv.size()) {
        // Taken before cancelWriting, so that the message gives the reason the write itself
        // failed.
        const QString reason = out.errorString();
        out.cancelWriting();
        fail(reason);
    }
    // Errors can still turn up here, when the data is flushed and the file put in place.
    if (!out.commit()) fail(out.errorString());
}

// Needs the picture's menu and the drawing tools to exist already, as it reads the current tool
// and lifetime for the first check marks.
void TActiveMovie::buildDrawingsMenu()
{
    QMenu* menu = pictureMenu_->addMenu(tr("Drawings"));
    menu->menuAction()->setObjectName(QStringLiteral("drawings"));
    // The group is exclusive, so checking one tool unchecks the one before.
    auto* tools = new QActionGroup(menu);
    for (const ToolEntry& entry : kTools) {
        QAction* action = menu->addAction(tr(entry.text));
        action->setObjectName(QString::fromLatin1(entry.objectName));
        action->setCheckable(true);
        action->setChecked(entry.tool == drawingTools_->tool());
        tools->addAction(action);
        // Uses triggered, which Qt sends when the user chooses the action but not for setChecked.
        // The handler below can therefore move the check mark without setting the tool again.
        connect(action, &QAction::triggered, this, [this, tool = entry.tool] { guarded([&] { drawingTools_->setTool(tool); }); });
    }
    // Keeps the check mark right when the tool changes elsewhere, as calibrate does when it
    // returns to the pointer. With the menu as context, the connection ends when the menu goes.
    connect(drawingTools_.get(), &DrawingTools::toolChanged, menu, [menu](Tool tool) {
        for (const ToolEntry& entry : kTools)
            if (entry.tool == tool)
                if (auto* action = menu->findChild<QAction*>(QString::fromLatin1(entry.objectName))) action->setChecked(true);
    });
    menu->addSeparator();
    const std::pair<const char*, const char*> commands[] = {
        {"undoDrawing", QT_TR_NOOP("Undo\tCtrl+Z")},
        {"redoDrawing", QT_TR_NOOP("Redo\tCtrl+Shift+Z")},
        {"deleteDrawing", QT_TR_NOOP("Delete the selected drawing\tDel")},
    };
    for (const auto& [name, text] : commands) {
        QAction* action = menu->addAction(tr(text));
        action->setObjectName(QString::fromLatin1(name));
        // The object name doubles as the command's key: the handler compares it, and a name that
        // matches neither undo nor redo deletes the selected drawing.
        const QString which = QString::fromLatin1(name);
        connect(action, &QAction::triggered, this, [this, which] {
            guarded([&] {
                if (which == QLatin1String("undoDrawing")) drawings_->undo();
                else if (which == QLatin1String("redoDrawing")) drawings_->redo();
                else drawingTools_->deleteSelected();
            });
        });
    }
    // How long new drawings (and the one selected) are shown.
    QMenu* lifetime = menu->addMenu(tr("Shown"));
    lifetime->menuAction()->setObjectName(QStringLiteral("lifetime"));
    auto* spans = new QActionGroup(lifetime);
    using Span = velmora::drawings::Lifetime::Span;
    const std::pair<Span, const char*> choices[] = {
        {Span::Frame, QT_TR_NOOP("On its frame only")},
        {Span::Frames, QT_TR_NOOP("For some frames, fading…")},
        {Span::Clip, QT_TR_NOOP("On the whole clip")},
    };
    for (const auto& [span, text] : choices) {
        QAction* action = lifetime->addAction(tr(text));
        action->setObjectName(span == Span::Frame ? QStringLiteral("lifetimeFrame")
                              : span == Span::Frames ? QStringLiteral("lifetimeFrames") : QStringLiteral("lifetimeClip"));
        action->setCheckable(true);
        action->setChecked(span == drawingTools_->lifetime().span);
        spans->addAction(action);
        // The copy is spelled out because a structured binding cannot be captured by its plain
        // name before C++20.
        connect(action, &QAction::triggered, this, [this, span = span] {
            guarded([&] {
                // Starts from the present lifetime and changes only what was chosen, so the number
                // of frames survives a turn to another span and is offered again later.
                velmora::drawings::Lifetime chosen = drawingTools_->lifetime();
                chosen.span = span;
                if (span == Span::Frames) {
                    bool ok = false;
                    // Two is the least, as fading needs more than one frame; a smaller stored
                    // number is raised to 2 for the starting value.
                    const int frames = QInputDialog::getInt(window(), tr("Shown for"), tr("Frames a drawing is shown for, fading:"),
                                                            std::max(2, chosen.frames), 2,
                                                            velmora::drawings::Lifetime::kMostFrames, 1, &ok);
                    if (!ok) return;
                    chosen.frames = frames;
                }
                drawingTools_->setLifetime(chosen);
            });
        });
    }
    QAction* signedAngles = menu->addAction(tr("Angles signed (anticlockwise positive)"));
    signedAngles->setObjectName(QStringLiteral("signedAngles"));
    signedAngles->setCheckable(true);
    connect(signedAngles, &QAction::toggled, this, [this](bool on) { guarded([&] { drawingTools_->setSignedAngles(on); }); });
    QAction* vertical = menu->addAction(tr("Line angles to the vertical"));
    vertical->setObjectName(QStringLiteral("toVertical"));
    vertical->setCheckable(true);
    connect(vertical, &QAction::toggled, this, [this](bool on) { guarded([&] { drawingTools_->setToVertical(on); }); });
    menu->addSeparator();
    QAction* include = menu->addAction(tr("Drawings on saved pictures"));
    include->setObjectName(QStringLiteral("includeDrawings"));
    include->setCheckable(true);
    include->setChecked(includeDrawings_);
    connect(include, &QAction::toggled, this, &TActiveMovie::setIncludeDrawings);
    connect(this, &TActiveMovie::includeDrawingsChanged, include, [include](bool on) {
        // Without the block, setChecked would send toggled and call setIncludeDrawings again from
        // within its own signal.
        const QSignalBlocker block(include);
        include->setChecked(on);
    });
}
