#pragma once

#include <QWidget>

class TActiveMovie;

// The video window: a plain top-level window whose whole client area is the media control `am`.
// Created hidden at start, right after the main window; closing it stops the clip and hides it.
class TfVideo : public QWidget {
    Q_OBJECT

public:
    explicit TfVideo(QWidget* parent = nullptr);
    ~TfVideo() override;

    TActiveMovie* am = nullptr;

    void amStateChange(QObject* ASender, int oldState, int newState);
    void FormClose(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false; // centred on the desktop at the first show; keeps its place afterwards
};
