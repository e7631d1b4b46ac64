#include "playback/videofrm.h"
#include "playback/activemovie.h"

TfVideo::TfVideo(QWidget* parent) : QWidget(parent) { am = new TActiveMovie(this); am->setObjectName("am"); }
TfVideo::~TfVideo() = default;
void TfVideo::amStateChange(QObject*, int, int) {}
void TfVideo::FormClose(QObject*) {}
void TfVideo::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
void TfVideo::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
