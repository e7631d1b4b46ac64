#include "app/main.h"

void TfMain::connectPlaybackHandlers() {}
void TfMain::LoadClip(const QString&) {}
void TfMain::cbClickClick(QObject*) {}
QString FramesToTimeCode(int32_t) { return {}; }
