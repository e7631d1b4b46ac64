#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTextBrowser;
class QUrl;

// The help window: shows help.htm; created on the first click of the help button, owned by the
// main window, hidden (not destroyed) when closed.
class TfHelp : public QWidget {
    Q_OBJECT

public:
    explicit TfHelp(QWidget* owner);
    ~TfHelp() override;

    QTextBrowser* WebBrowser1 = nullptr;
    // "file://" followed by the full path of the page as it was found; empty when none was.
    QString pageAddress;
};

namespace velmora {

// Opens a web address in the desktop's browser. Whether that works is not looked at: without a
// browser nothing happens and nothing is said.
void openWebAddress(const QUrl& address);
// Tests put their own opener in the desktop's place to see which addresses are asked for; an
// empty function restores the desktop's.
void setWebOpenerForTests(std::function<void(const QUrl&)> opener);

// Where help.htm is looked for, in order: the program's folder (a build), the data folder beside
// it (an installed tree moved as a whole), then the data folder it was installed to.
QStringList helpPageFolders();
// Tests point the lookup at folders of their own; an empty list restores the two above.
void setHelpPageFoldersForTests(const QStringList& folders);

} // namespace velmora
