#pragma once

#include "help/helpdesk.h"

#include <QString>
#include <QWidget>

class QTextBrowser;

// The help window: shows help.htm; created on the first click of the help button, owned by the
// main window, hidden (not destroyed) when closed. Links to the web in the page go to `openWeb`.
class TfHelp : public QWidget {
    Q_OBJECT

public:
    TfHelp(QWidget* owner, velmora::WebOpener openWeb);
    ~TfHelp() override;

    QTextBrowser* WebBrowser1 = nullptr;
    // "file://" followed by the full path of the page as it was found; empty when none was.
    QString pageAddress;
};
