#include "app/main.h"

void TfMain::sbPlayClick(QObject*) {}
void TfMain::sbStopClick(QObject*) {}
void TfMain::cbLoopClick(QObject*) {}
