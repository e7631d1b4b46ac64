#pragma once

class QWidget;
namespace Ui {
class TfMain;
}

// Fonts, colours, frames and glyphs of the control panel that a .ui file cannot express: pixel
// font sizes, the Windows system colours the panel was drawn with, the list's lowered bevel and
// the edit's flat border. Called once by the constructor, before any handler is connected.
void applyMainWindowLooks(QWidget& window, Ui::TfMain& w);
