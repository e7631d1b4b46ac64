#include "help/help.h"
#include "app/main.h"

TfHelp::TfHelp(QWidget* owner) : QWidget(owner, Qt::Window) {}
TfHelp::~TfHelp() = default;
void TfMain::ShowHelp() {}
void TfMain::sbHelpClick(QObject*) { ShowHelp(); }
