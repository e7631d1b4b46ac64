#include "app/main.h"
#include "playback/videofrm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    auto* main = new TfMain;
    fVideo = new TfVideo;
    main->show();
    int rc = app.exec();
    delete fVideo;
    delete main;
    return rc;
}
