#pragma once

#include <QWidget>

class QTextBrowser;

// The help window: shows help.htm; created on the first click of the help button, owned by the
// main window, hidden (not destroyed) when closed.
class TfHelp : public QWidget {
    Q_OBJECT

public:
    explicit TfHelp(QWidget* owner);
    ~TfHelp() override;

    QTextBrowser* WebBrowser1 = nullptr;
};
