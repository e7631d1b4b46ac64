#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TActiveMovie;
namespace velmora { class ErrorReport; }

// The drawing tools' own small window, beside the video window (never in its client area): the
// tools (the keys choose them too), how long new drawings are shown, signed angles, angles to the
// vertical, calibration, tracking the selected point every k-th frame, the measurements' CSV,
// drawings on saved pictures, and what the selected drawing measures. It follows the control's
// tools whoever changes them (keys, the picture's menu). User-interface thread.
class TfDrawingTools : public QWidget {
    Q_OBJECT

public:
    // `am` is the video window's control, `parent` that window; both must outlive this one, as
    // must `errors`, which reports what its handlers raise.
    TfDrawingTools(TActiveMovie& am, velmora::ErrorReport& errors, QWidget* parent);

    QButtonGroup* tools = nullptr;
    QComboBox* cbLifetime = nullptr;
    QSpinBox* seLifetimeFrames = nullptr;
    QCheckBox* cbSignedAngles = nullptr;
    QCheckBox* cbToVertical = nullptr;
    QSpinBox* seTrackEvery = nullptr;
    QCheckBox* cbIncludeDrawings = nullptr;
    QLabel* lbMeasure = nullptr;

private:
    void lifetimeChange();
    void showMeasure();

    TActiveMovie& am_;
    velmora::ErrorReport& errors_;
};
