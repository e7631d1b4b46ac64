#pragma once

#include <QIcon>
#include <QPixmap>

// The main window's pixel art (resources/glyphs/*.xpm, compiled in). Transport glyphs are 9 × 9,
// caption-button glyphs 15 × 15; their backgrounds are transparent so the symbols sit on the
// button face.
namespace velmora::glyphs {

QIcon play();       // green triangle, with its own grey copy for the disabled state
QIcon pause();
QIcon stop();       // black square, with its own grey copy for the disabled state
QIcon nextFrame();
QIcon prevFrame();
QIcon nextVideo();
QIcon prevVideo();
QIcon close();
QIcon help();
QIcon minimize();
QPixmap walker16(); // the caption's picture: a person in mid-stride on black
QIcon applicationIcon();

} // namespace velmora::glyphs
