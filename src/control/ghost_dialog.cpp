/*
 * Shows a modal dialog for the ghost settings and returns the edited copy, or nothing when it is
 * cancelled. Two small lambdas build the number and check boxes, filled from the current settings,
 * and the values are read back only after OK.
 */
#include "control/ghost_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora::frames {

using velmora::view::GhostSettings;

std::optional<GhostSettings> askGhostSettings(QWidget* parent, const GhostSettings& current)
{
    // The dialog lives on the stack and owns its boxes and layouts, so the pointers below hold
    // until the function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ghostSettingsDialog"));
    dialog.setWindowTitle(QObject::tr("Ghosts"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto spin = [&](const char* name, const QString& label, int low, int high, int value, const QString& suffix = {}) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QString::fromLatin1(name));
        // The range has to come before the value: a new spin box allows 0 to 99, so an opacity of
        // 100 would be cut to 99.
        box->setRange(low, high);
        box->setValue(value);
        box->setSuffix(suffix);
        form->addRow(label, box);
        return box;
    };
    QSpinBox* before = spin("before", QObject::tr("Frames before:"), 0, GhostSettings::kMostASide, current.before);
    QSpinBox* after = spin("after", QObject::tr("Frames after:"), 0, GhostSettings::kMostASide, current.after);
    // Starts at 1, as a step of 0 frames would name no other frame.
    QSpinBox* every = spin("every", QObject::tr("Every k-th frame:"), 1, GhostSettings::kMostEvery, current.every);
    QSpinBox* opacity = spin("opacity", QObject::tr("Opacity next to the frame:"), 0, 100, current.opacity,
                             QStringLiteral(" %"));
    auto check = [&](const char* name, const QString& label, bool value) {
        auto* box = new QCheckBox(label, &dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(value);
        layout->addWidget(box);
        return box;
    };
    QCheckBox* tint = check("tint", QObject::tr("Tint: earlier frames red, later ones green"), current.tint);
    QCheckBox* differences = check("differencesOnly", QObject::tr("Differences only (black where nothing moved)"),
                                   current.differencesOnly);
    QCheckBox* playing = check("whilePlaying", QObject::tr("Show while playing too"), current.whilePlaying);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    // Starting from the current settings keeps any field the dialog does not offer.
    GhostSettings chosen = current;
    // OK also switches the ghosts on, even if they were off when the dialog opened.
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

} // namespace velmora::frames
