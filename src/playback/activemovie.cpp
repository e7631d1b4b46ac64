/*
 * Constructs and destroys the media control's widget, which a non-null parent owns and deletes.
 */
#include "playback/activemovie.h"

TActiveMovie::TActiveMovie(QWidget* parent) : QWidget(parent) {}
TActiveMovie::~TActiveMovie() = default;
