/*
 * Puts up the modal dialogs that ask for the settings of ghosts, the stroboscopic composite and
 * the sequence sheet. Each function builds an OptionsDialog on its own stack, fills it from the
 * current options, runs it, and reads the widgets back once OK is pressed; Cancel gives nullopt.
 * Two of the dialogs keep a line of text up to date with how many frames the choice would take,
 * counted by the same arithmetic the export uses. The lambdas doing this refer to locals, which
 * works because run() does not return until the dialog is closed.
 */
#include "control/motion_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::frames {

using velmora::view::GhostSettings;

namespace {

// A dialog of spin boxes and choices with OK and Cancel: the piece the motion dialogs share.
struct OptionsDialog {
    // Held by value and parent of the widgets made below, so they go with it when the
    // OptionsDialog leaves scope; read them before that.
    QDialog dialog;
    QVBoxLayout* layout;
    QFormLayout* form;
    // Has no value until run() makes the button box.
    QDialogButtonBox* buttons;

    OptionsDialog(QWidget* parent, const char* name, const QString& title) : dialog(parent)
    {
        dialog.setObjectName(QString::fromLatin1(name));
        dialog.setWindowTitle(title);
        layout = new QVBoxLayout(&dialog);
        form = new QFormLayout;
        layout->addLayout(form);
    }
    // Adds a row to the form, in order of the calls. Needs low ≤ high, as std::clamp is undefined
    // otherwise; a value outside the range is drawn to the nearer end.
    QSpinBox* spin(const char* name, const QString& label, int low, int high, int value, const QString& suffix = {})
    {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QString::fromLatin1(name));
        // Before setValue: a new QSpinBox ends at 99, so an opacity of 100 set first would be cut
        // to 99.
        box->setRange(low, high);
        box->setValue(std::clamp(value, low, high));
        box->setSuffix(suffix);
        form->addRow(label, box);
        return box;
    }
    // Goes into the outer layout, hence below the whole form, whatever rows are added to the form
    // later.
    QCheckBox* check(const char* name, const QString& label, bool value)
    {
        auto* box = new QCheckBox(label, &dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(value);
        layout->addWidget(box);
        return box;
    }
    QLabel* note(const char* name)
    {
        auto* label = new QLabel(&dialog);
        label->setObjectName(QString::fromLatin1(name));
        layout->addWidget(label);
        return label;
    }
    // Called last and once: the buttons land below whatever was added before. Blocks in an event
    // loop of its own until the dialog is closed; closing the window counts as Cancel.
    bool run()
    {
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        return dialog.exec() == QDialog::Accepted;
    }
};

// Limits the number before narrowing it to int. It is at least 1 even for an empty range, so a
// spin box starting at 1 has a valid range.
int largestStep(int64_t frames) { return static_cast<int>(std::clamp<int64_t>(frames, 1, 100000)); }

} // namespace

// Returns the current settings with the dialog's choices put over them, or nullopt on Cancel, in
// which case the caller's settings stand.
std::optional<GhostSettings> askGhostSettings(QWidget* parent, const GhostSettings& current)
{
    OptionsDialog d(parent, "ghostSettingsDialog", QObject::tr("Ghosts"));
    QSpinBox* before = d.spin("before", QObject::tr("Frames before:"), 0, GhostSettings::kMostASide, current.before);
    QSpinBox* after = d.spin("after", QObject::tr("Frames after:"), 0, GhostSettings::kMostASide, current.after);
    QSpinBox* every = d.spin("every", QObject::tr("Every k-th frame:"), 1, GhostSettings::kMostEvery, current.every);
    QSpinBox* opacity = d.spin("opacity", QObject::tr("Opacity next to the frame:"), 0, 100, current.opacity,
                               QStringLiteral(" %"));
    QCheckBox* tint = d.check("tint", QObject::tr("Tint: earlier frames red, later ones green"), current.tint);
    QCheckBox* differences = d.check("differencesOnly", QObject::tr("Differences only (black where nothing moved)"),
                                     current.differencesOnly);
    QCheckBox* playing = d.check("whilePlaying", QObject::tr("Show while playing too"), current.whilePlaying);
    if (!d.run()) return std::nullopt;

    // Starts from the current settings so that a field the dialog does not show keeps its value.
    GhostSettings chosen = current;
    // OK switches the ghosts on, even where they were off before.
    chosen.on = true;
    chosen.before = before->value();
    chosen.after = after->value();
    chosen.every = every->value();
    chosen.opacity = opacity->value();
    chosen.tint = tint->isChecked();
    chosen.differencesOnly = differences->isChecked();
    chosen.whilePlaying = playing->isChecked();
    return chosen.clamped();
}

// `frames` is the length of the range; it bounds the step and feeds the count of copies shown.
std::optional<StroboscopeOptions> askStroboscopeOptions(QWidget* parent, const StroboscopeOptions& current, int64_t frames)
{
    OptionsDialog d(parent, "motionPictureDialog", QObject::tr("Export motion picture"));
    QSpinBox* every = d.spin("every", QObject::tr("Every k-th frame:"), 1, largestStep(frames), current.every);
    QSpinBox* opacity = d.spin("opacity", QObject::tr("Opacity of the copies:"), 1, 100, current.opacity, QStringLiteral(" %"));
    QLabel* copies = d.note("copies");
    // The same number strobeFrames yields: 10 frames with every third taken give 9 / 3 + 1 = 4
    // (frames 0, 3, 6 and 9 of the range).
    auto count = [&] {
        copies->setText(QObject::tr("%1 copies of the subject from %2 frames.")
                            .arg((frames - 1) / every->value() + 1)
                            .arg(frames));
    };
    // Called by hand once, since valueChanged fires only when the value changes and the note would
    // start out empty.
    count();
    QObject::connect(every, &QSpinBox::valueChanged, &d.dialog, count);
    // Both radio buttons have the dialog as parent, which makes them exclude each other; asking
    // `median` alone is therefore enough at the end.
    auto* median = new QRadioButton(QObject::tr("Background: the median of up to %1 frames across the range")
                                        .arg(kMostBackgroundSamples), &d.dialog);
    median->setObjectName(QStringLiteral("medianBackground"));
    auto* firstFrame = new QRadioButton(QObject::tr("Background: the range's first frame (a clean plate, before the "
                                                    "subject comes into the picture)"),
                                        &d.dialog);
    firstFrame->setObjectName(QStringLiteral("firstFrameBackground"));
    (current.medianBackground ? median : firstFrame)->setChecked(true);
    d.layout->addWidget(median);
    d.layout->addWidget(firstFrame);
    auto* still = new QLabel(QObject::tr("The camera is taken to stand still: whatever differs from the background\n"
                                         "is the moving subject."), &d.dialog);
    d.layout->addWidget(still);
    if (!d.run()) return std::nullopt;
    // Filled by position: the order must follow the fields of StroboscopeOptions (every, opacity,
    // medianBackground).
    return StroboscopeOptions{every->value(), opacity->value(), median->isChecked()};
}

// `crop` is the part of the picture in view, empty when there is none to offer. The result says
// which way the sheet is laid out: rows and columns above 0 mean a grid, 0 means by step.
std::optional<SheetOptions> askSheetOptions(QWidget* parent, const SheetOptions& current, int64_t frames, const QRect& crop)
{
    OptionsDialog d(parent, "sequenceSheetDialog", QObject::tr("Export sequence sheet"));
    auto* byStep = new QRadioButton(QObject::tr("Every k-th frame from the first"), &d.dialog);
    byStep->setObjectName(QStringLiteral("byStep"));
    auto* byGrid = new QRadioButton(QObject::tr("Rows × columns, spread over the range"), &d.dialog);
    byGrid->setObjectName(QStringLiteral("byGrid"));
    d.form->addRow(byStep);
    // At least the step that keeps the sheet within its most frames.
    const int leastStep = static_cast<int>(std::max<int64_t>(1, (frames + kMostSheetTiles - 1) / kMostSheetTiles));
    // For 1,000 frames the least step is (1000 + 399) / 400 = 3, which makes 999 / 3 + 1 = 334
    // tiles; a step of 2 would make 500, which sheetLayout refuses. A smaller current step is
    // raised to fit.
    QSpinBox* every = d.spin("every", QObject::tr("Every k-th frame:"), leastStep, largestStep(frames),
                             std::max(current.every, leastStep));
    d.form->addRow(byGrid);
    // 20 × 20 is exactly kMostSheetTiles, so no grid chosen here is refused; raising either limit
    // alone would break that. Rows and columns of 0 come from a choice by step and show as 3 × 4.
    QSpinBox* rows = d.spin("rows", QObject::tr("Rows:"), 1, 20, current.rows > 0 ? current.rows : 3);
    QSpinBox* columns = d.spin("columns", QObject::tr("Columns:"), 1, 20, current.columns > 0 ? current.columns : 4);
    (current.rows > 0 && current.columns > 0 ? byGrid : byStep)->setChecked(true);
    QLabel* count = d.note("frames");
    // Greys out the fields of the other choice and counts the tiles. A grid larger than the range
    // holds only the range's frames: 3 × 4 over 8 frames shows 8.
    auto update = [&] {
        every->setEnabled(byStep->isChecked());
        rows->setEnabled(byGrid->isChecked());
        columns->setEnabled(byGrid->isChecked());
        const int64_t n = byStep->isChecked() ? (frames - 1) / every->value() + 1
                                              : std::min<int64_t>(int64_t(rows->value()) * columns->value(), frames);
        count->setText(QObject::tr("%1 of the %2 frames, each with its number and time code.").arg(n).arg(frames));
    };
    // The buttons were set before anything was connected, so the first state has to be worked out
    // here.
    update();
    for (QSpinBox* box : {every, rows, columns}) QObject::connect(box, &QSpinBox::valueChanged, &d.dialog, update);
    // A switch toggles both buttons and runs update twice; it reads the widgets afresh, so the
    // second run leaves the right state.
    for (QRadioButton* choice : {byStep, byGrid}) QObject::connect(choice, &QRadioButton::toggled, &d.dialog, update);
    QCheckBox* cropBox = d.check("crop",
                                 crop.isEmpty() ? QObject::tr("Only the part in view (magnify the picture first)")
                                                : QObject::tr("Only the part in view (%1 × %2 pixels)")
                                                      .arg(crop.width())
                                                      .arg(crop.height()),
                                 !crop.isEmpty());
    cropBox->setEnabled(!crop.isEmpty());
    if (!d.run()) return std::nullopt;
    // Starts from the defaults, not from `current`: rows and columns must stay 0 for a choice by
    // step, or sheetLayout would take the grid.
    SheetOptions chosen;
    chosen.every = every->value();
    if (byGrid->isChecked()) {
        chosen.rows = rows->value();
        chosen.columns = columns->value();
    }
    // An empty rectangle stands for the whole frame.
    chosen.crop = cropBox->isChecked() ? crop : QRect();
    return chosen;
}

} // namespace velmora::frames
