#include "app/main.h"

void TfMain::connectHelpHandlers() {}
void TfMain::Label3Click(QObject*) {}
void TfMain::Label4Click(QObject*) {}
void TfMain::Label5Click(QObject*) {}
void TfMain::Label8Click(QObject*) {}
void TfMain::Label9Click(QObject*) {}
