/*
 * Builds the drawing tools' window and wires it both ways to the control it was given. Clicks and
 * edits go from the widgets straight to the control or its drawing tools, and changes of tool,
 * selection, drawings or picture come back as signals that update the buttons and the measure
 * line. The control holds the settings, while the lifetime is put together from two widgets at
 * each change. Starting values read from the control are set before the matching signals are
 * connected, so filling the window writes nothing back.
 */
#include "playback/drawingtools.h"

#include "common/errorreport.h"
#include "control/activemovie.h"
#include "drawings/drawing_set.h"
#include "drawings/drawing_tools.h"
#include "view/picture_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Tool = velmora::drawings::DrawingTools::Tool;
using Span = velmora::drawings::Lifetime::Span;

// One button of the tool grid. The text and tip are source strings, translated only when the
// button is made.
struct ToolButton {
    Tool tool;
    const char* objectName;
    const char* text;
    const char* tip;
};
// The order here is the order in the grid, filled two to a row: Angle, at index 3, lands in row 1,
// column 1. The translation context must stay the class name, because the constructor looks the
// strings up with the class's own tr().
constexpr ToolButton kButtons[] = {
    {Tool::Pointer, "tbPointer", QT_TRANSLATE_NOOP("TfDrawingTools", "Pointer"), QT_TRANSLATE_NOOP("TfDrawingTools", "Select, move and edit drawings (Esc)")},
    {Tool::Line, "tbLine", QT_TRANSLATE_NOOP("TfDrawingTools", "Line"), QT_TRANSLATE_NOOP("TfDrawingTools", "A line and its length (D)")},
    {Tool::Arrow, "tbArrow", QT_TRANSLATE_NOOP("TfDrawingTools", "Arrow"), QT_TRANSLATE_NOOP("TfDrawingTools", "An arrow (Shift+D)")},
    {Tool::Angle, "tbAngle", QT_TRANSLATE_NOOP("TfDrawingTools", "Angle"), QT_TRANSLATE_NOOP("TfDrawingTools", "An angle: three clicks, the vertex second (A)")},
    {Tool::Inclination, "tbInclination", QT_TRANSLATE_NOOP("TfDrawingTools", "To horizontal"), QT_TRANSLATE_NOOP("TfDrawingTools", "A line's angle to the horizontal or the vertical (H)")},
    {Tool::Circle, "tbCircle", QT_TRANSLATE_NOOP("TfDrawingTools", "Circle"), QT_TRANSLATE_NOOP("TfDrawingTools", "A circle from its centre (C)")},
    {Tool::Point, "tbPoint", QT_TRANSLATE_NOOP("TfDrawingTools", "Point"), QT_TRANSLATE_NOOP("TfDrawingTools", "A point, to track (X)")},
    {Tool::FreeHand, "tbFreeHand", QT_TRANSLATE_NOOP("TfDrawingTools", "Free hand"), QT_TRANSLATE_NOOP("TfDrawingTools", "Draw while the button is held (F)")},
    {Tool::Text, "tbText", QT_TRANSLATE_NOOP("TfDrawingTools", "Text"), QT_TRANSLATE_NOOP("TfDrawingTools", "A label pointing at what you click; type, then Return (T)")},
    {Tool::Calibrate, "tbCalibrate", QT_TRANSLATE_NOOP("TfDrawingTools", "Calibrate"), QT_TRANSLATE_NOOP("TfDrawingTools", "Draw a line over something of known length")},
};

} // namespace

TfDrawingTools::TfDrawingTools(TActiveMovie& am, velmora::ErrorReport& errors, QWidget* parent)
    : QWidget(parent, Qt::Tool), am_(am), errors_(errors)
{
    setObjectName(QStringLiteral("fDrawingTools"));
    setWindowTitle(tr("Drawings"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    tools = new QButtonGroup(this);
    tools->setExclusive(true);
    int index = 0;
    for (const ToolButton& b : kButtons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.objectName));
        button->setText(tr(b.text));
        button->setToolTip(tr(b.tip));
        button->setCheckable(true);
        // Clicking a tool must not take the keyboard focus within this window.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tool's enum value serves as the button's id. Both handlers below rely on this to
        // convert between the two, so two entries may not share a tool.
        tools->addButton(button, int(b.tool));
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }
    // The tool in use at construction needs an entry in kButtons, since the button found is used
    // without a test.
    tools->button(int(am_.drawingTools().tool()))->setChecked(true);
    connect(tools, &QButtonGroup::idClicked, this, velmora::guard(errors_, [this](int id) {
                am_.view().window()->activateWindow(); // the keys go on working in the video window
                am_.drawingTools().setTool(Tool(id));
            }));
    // Checking a button from code does not emit idClicked, so following a change made elsewhere
    // never sets the tool a second time. A tool without a button leaves the checked one as it is.
    connect(&am_.drawingTools(), &velmora::drawings::DrawingTools::toolChanged, this, [this](Tool tool) {
        if (QAbstractButton* button = tools->button(int(tool))) button->setChecked(true);
    });

    auto* lifetimeRow = new QHBoxLayout;
    layout->addLayout(lifetimeRow);
    cbLifetime = new QComboBox(this);
    cbLifetime->setObjectName(QStringLiteral("cbLifetime"));
    // lifetimeChange() chooses by position in this list, so the order of the entries must match
    // the indexes it tests.
    cbLifetime->addItems({tr("On its frame only"), tr("For frames, fading:"), tr("On the whole clip")});
    seLifetimeFrames = new QSpinBox(this);
    seLifetimeFrames->setObjectName(QStringLiteral("seLifetimeFrames"));
    seLifetimeFrames->setRange(2, velmora::drawings::Lifetime::kMostFrames);
    seLifetimeFrames->setValue(25);
    seLifetimeFrames->setEnabled(false); // until "For frames" is chosen
    lifetimeRow->addWidget(new QLabel(tr("Shown:"), this));
    lifetimeRow->addWidget(cbLifetime, 1);
    lifetimeRow->addWidget(seLifetimeFrames);
    // activated comes only from a choice by the user, even of the entry already current, and not
    // from setting the index in code.
    connect(cbLifetime, &QComboBox::activated, this, velmora::guard(errors_, [this] { lifetimeChange(); }));
    connect(seLifetimeFrames, &QSpinBox::valueChanged, this, velmora::guard(errors_, [this] { lifetimeChange(); }));

    cbSignedAngles = new QCheckBox(tr("Angles signed (anticlockwise +)"), this);
    cbSignedAngles->setObjectName(QStringLiteral("cbSignedAngles"));
    cbToVertical = new QCheckBox(tr("Line angles to the vertical"), this);
    cbToVertical->setObjectName(QStringLiteral("cbToVertical"));
    layout->addWidget(cbSignedAngles);
    layout->addWidget(cbToVertical);
    connect(cbSignedAngles, &QCheckBox::toggled, this, velmora::guard(errors_, [this](bool on) { am_.drawingTools().setSignedAngles(on); }));
    connect(cbToVertical, &QCheckBox::toggled, this, velmora::guard(errors_, [this](bool on) { am_.drawingTools().setToVertical(on); }));

    auto* trackRow = new QHBoxLayout;
    layout->addLayout(trackRow);
    auto* btnTrack = new QPushButton(tr("Track point"), this);
    btnTrack->setObjectName(QStringLiteral("btnTrack"));
    btnTrack->setToolTip(tr("Follows the selected point from the frame on screen to the end of the selection or the clip"));
    seTrackEvery = new QSpinBox(this);
    seTrackEvery->setObjectName(QStringLiteral("seTrackEvery"));
    // The range comes before the value because a spin box clamps what it is given to the range it
    // has at that moment.
    seTrackEvery->setRange(1, 1000);
    seTrackEvery->setPrefix(tr("every "));
    seTrackEvery->setSuffix(tr(" frames"));
    seTrackEvery->setValue(am_.trackEvery());
    trackRow->addWidget(btnTrack);
    trackRow->addWidget(seTrackEvery);
    connect(seTrackEvery, &QSpinBox::valueChanged, this, velmora::guard(errors_, [this](int k) { am_.setTrackEvery(k); }));
    connect(btnTrack, &QPushButton::clicked, this, velmora::guard(errors_, [this] { am_.trackSelectedPoint(this); }));

    auto* btnExport = new QPushButton(tr("Export measurements (CSV)…"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    layout->addWidget(btnExport);
    connect(btnExport, &QPushButton::clicked, this, velmora::guard(errors_, [this] { am_.exportMeasurements(this); }));
    cbIncludeDrawings = new QCheckBox(tr("Drawings on saved pictures"), this);
    cbIncludeDrawings->setObjectName(QStringLiteral("cbIncludeDrawings"));
    cbIncludeDrawings->setChecked(am_.includeDrawings());
    layout->addWidget(cbIncludeDrawings);
    connect(cbIncludeDrawings, &QCheckBox::toggled, this, velmora::guard(errors_, [this](bool on) { am_.setIncludeDrawings(on); }));
    // With the connection above this forms a loop, which ends by itself: toggled is emitted only
    // when the check state really changes.
    connect(&am_, &TActiveMovie::includeDrawingsChanged, cbIncludeDrawings, &QCheckBox::setChecked);

    lbMeasure = new QLabel(this);
    lbMeasure->setObjectName(QStringLiteral("lbMeasure"));
    lbMeasure->setWordWrap(true);
    // Two lines are reserved from the start, so a measure that wraps once still fits.
    lbMeasure->setMinimumHeight(2 * fontMetrics().height());
    layout->addWidget(lbMeasure);
    connect(&am_.drawingTools(), &velmora::drawings::DrawingTools::selectionChanged, this, [this] { showMeasure(); });
    connect(&am_.drawings(), &velmora::drawings::DrawingSet::changed, this, [this] { showMeasure(); });
    // The measure is taken for the frame on show, so a new picture can change it though neither
    // the selection nor the drawing has.
    connect(&am_, &TActiveMovie::pictureShown, this, [this] { showMeasure(); });
    showMeasure();
}

// Runs for either lifetime widget and sends the whole lifetime anew, so neither handler needs to
// know what the other last set.
void TfDrawingTools::lifetimeChange()
{
    velmora::drawings::Lifetime lifetime;
    // Entry 1 is a span of frames and entry 2 the whole clip; anything else, including no entry
    // (-1), falls back to the drawing's own frame.
    lifetime.span = cbLifetime->currentIndex() == 1 ? Span::Frames : cbLifetime->currentIndex() == 2 ? Span::Clip : Span::Frame;
    // The spin box counts only for a span of frames: at 25, entry 1 gives 25 frames, while entries
    // 0 and 2 give 1. Its number stays in the disabled box for the next time.
    lifetime.frames = lifetime.span == Span::Frames ? seLifetimeFrames->value() : 1;
    seLifetimeFrames->setEnabled(lifetime.span == Span::Frames);
    am_.drawingTools().setLifetime(lifetime);
}

// Reads everything afresh from the control at each call, so the signals that lead here need to
// carry nothing and their order does not matter.
void TfDrawingTools::showMeasure()
{
    const velmora::drawings::Drawing* d = am_.drawings().find(am_.drawingTools().selected());
    const int64_t n = am_.drawingTools().frame();
    // find() gives null when no drawing matches the selection, and the text is then replaced so
    // that no old measure stays on show.
    if (!d) {
        lbMeasure->setText(tr("Nothing selected."));
        return;
    }
    const QString measure = velmora::drawings::measureText(*d, n, am_.drawings().calibration());
    // An empty measure text marks a drawing with nothing to measure, which is said in words rather
    // than left blank after the colon.
    lbMeasure->setText(tr("%1 on frame %2: %3")
                           .arg(QString::fromLatin1(velmora::drawings::kindName(d->kind)))
                           .arg(d->frame)
                           .arg(measure.isEmpty() ? tr("no measure") : measure));
}
