#include "app/main.h"

void TfMain::btnOpenClick(QObject*) {}
void TfMain::WMDropFiles(const QStringList&) {}
void TfMain::FormCreate(QObject*) {}
void TfMain::FormShow(QObject*) {}
void TfMain::dragEnterEvent(QDragEnterEvent*) {}
void TfMain::dragMoveEvent(QDragMoveEvent*) {}
void TfMain::dropEvent(QDropEvent*) {}
