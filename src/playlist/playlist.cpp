#include "app/main.h"

void TfMain::connectPlaylistHandlers() {}
void TfMain::AddToPlayList(const QString&) {}
void TfMain::UpdateVideoButtons() {}
void TfMain::lbPlayListDblClick(QObject*) {}
void TfMain::lbPlayListKeyUp(QObject*, int, Qt::KeyboardModifiers) {}
void TfMain::Delete1Click(QObject*) {}
void TfMain::sbNextVideoClick(QObject*) {}
void TfMain::sbPrevVideoClick(QObject*) {}
