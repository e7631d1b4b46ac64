#include "app/main.h"
#include "app/formstorage.h"
#include "app/vexoformcaption.h"

#include <QCloseEvent>
#include <QShowEvent>

TfMain* fMain = nullptr;
TfVideo* fVideo = nullptr;
TfHelp* fHelp = nullptr;

TfMain::TfMain(QWidget* parent) : QWidget(parent)
{
    fMain = this;
    setupUi(this);
    OpenDialog1 = nullptr; // made by the file intake on first use
    FormStorage1 = new TFormStorage(this);
    VexoFormCaption1 = new TVexoFormCaption(this);
    VexoFormCaption1->BeginLoading();
    VexoFormCaption1->setActive(true);
    VexoFormCaption1->setHideWindowCaption(true);
    VexoFormCaption1->setWinControl(Panel1);
    // Loading is complete: the components take over in the order they were created.
    FormStorage1->Loaded();
    VexoFormCaption1->Loaded();
    connectHandlers();
    FormCreate(this);
}

TfMain::~TfMain()
{
    FormStorage1->FormDestroy();
}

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
void TfMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // restored from the task bar: not a new show
    FormStorage1->FormShow();
    FormShow(this);
}
void TfMain::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormStorage1->FormCloseQuery(event->isAccepted());
}
bool TfMain::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
