#include "app/main.h"

TfMain* fMain = nullptr;
TfVideo* fVideo = nullptr;
TfHelp* fHelp = nullptr;

TfMain::TfMain(QWidget* parent) : QWidget(parent)
{
    fMain = this;
    setupUi(this);
    connectHandlers();
}

TfMain::~TfMain() = default;

void TfMain::connectHandlers()
{
    connectPlaylistHandlers();
    connectPlaybackHandlers();
    connectHelpHandlers();
}

void TfMain::sbCloseClick(QObject*) { close(); }
void TfMain::sbMinimizeClick(QObject*) {}
void TfMain::Image2Click(QObject* Sender) { sbMinimizeClick(Sender); }
void TfMain::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
void TfMain::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void TfMain::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
bool TfMain::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
