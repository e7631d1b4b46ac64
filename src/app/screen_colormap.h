#pragma once

#include <QObject>

// Gives every native window of the program the screen's default colormap.
//
// Qt makes a colormap of its own for the visual of its windows, even for the screen's default
// TrueColor visual, where it holds the very same colours as the default one; the server never
// installs it. Screen readers that honour each window's colormap (xwd, and capture tools that read
// the screen the same way) take such windows for ones that need colours of their own, and a window
// of ours lying wholly within another of ours that shares the private colormap comes out as a
// black rectangle: its pixels are in the screen's memory, but what the user captures or shares
// does not show them. With the default colormap every window reads as it is drawn.
//
// Installed once on the application object (user-interface thread); it acts on each window as its
// native surface is made, before the window is first mapped, and does nothing off X11.
class ScreenColormap : public QObject {
public:
    explicit ScreenColormap(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
