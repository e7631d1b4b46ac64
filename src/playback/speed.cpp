#include "app/main.h"
#include "control/activemovie.h"
#include "control/states.h"
#include "playback/panel_numbers.h"
#include "playback/videofrm.h"

using velmora::panel::boxNumberOrOne;
using velmora::panel::formatBoxNumber;
using velmora::panel::userDecimalSeparator;

// The bar's position is the chosen frames per second; the control's rate is its ratio to the
// clip's own. The state is read before the rate is written, so that only a clip that was running
// is told to run again (which keeps it running at the new rate) and a paused one stays paused.
void TfMain::tbFrameRateChange(QObject*)
{
    TActiveMovie* am = fVideo->am;
    const int state = am->CurrentState();
    const int v = tbFrameRate->value();
    fFrames->setText(QString::number(v));
    if (v != 0 && FClipFrameRate != 0) am->setRate(double(v) / FClipFrameRate);
    if (state == velmora::control::kRunning) am->Run();
}

// The hidden frame-rate box and its "+" and "-" buttons. Before any clip the clip's rate is 0 and
// they write no rate at all.
void TfMain::cbFramesChange(QObject*)
{
    const double x = boxNumberOrOne(cbFrames->currentText(), userDecimalSeparator());
    if (x > 0 && FClipFrameRate != 0) fVideo->am->setRate(x / FClipFrameRate);
}

void TfMain::sbFrameAddClick(QObject*)
{
    const QString separator = userDecimalSeparator();
    const double x = boxNumberOrOne(cbFrames->currentText(), separator) + 1.0;
    cbFrames->setEditText(formatBoxNumber(x, separator));
    if (x > 0 && FClipFrameRate != 0) fVideo->am->setRate(x / FClipFrameRate);
}

// Never takes the box to 0 or below: such a step changes nothing.
void TfMain::sbFrameDecClick(QObject*)
{
    const QString separator = userDecimalSeparator();
    const double x = boxNumberOrOne(cbFrames->currentText(), separator) - 1.0;
    if (!(x > 0)) return;
    cbFrames->setEditText(formatBoxNumber(x, separator));
    if (FClipFrameRate != 0) fVideo->am->setRate(x / FClipFrameRate);
}
