#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

namespace velmora {

// Opens a web address in the desktop's browser. Whether that works is not looked at: without a
// browser nothing happens and nothing is said.
using WebOpener = std::function<void(const QUrl& address)>;

// Where help comes from: the help page and the web. User-interface thread only.
class HelpDesk {
public:
    // `folders`: where help.htm is looked for, in order; empty, the program's own (programFolders).
    // `openWeb`: how web addresses are opened; empty, the desktop's browser.
    HelpDesk(QStringList folders, WebOpener openWeb);

    // The full path of help.htm in the first folder that holds it, or empty.
    QString findPage() const;
    const QStringList& folders() const { return folders_; }
    void openWeb(const QUrl& address) const;
    const WebOpener& webOpener() const { return openWeb_; }

    // The program's folder (a build), the data folder beside it (an installed tree moved as a
    // whole), then the data folder it was installed to.
    static QStringList programFolders();

private:
    QStringList folders_;
    WebOpener openWeb_;
};

} // namespace velmora
