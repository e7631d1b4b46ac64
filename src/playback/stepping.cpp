#include "app/main.h"

void TfMain::sbNextFrameClick(QObject*) {}
void TfMain::sbPrevFrameClick(QObject*) {}
