#include "app/main.h"

void TfMain::tbFrameRateChange(QObject*) {}
void TfMain::cbFramesChange(QObject*) {}
void TfMain::sbFrameAddClick(QObject*) {}
void TfMain::sbFrameDecClick(QObject*) {}
