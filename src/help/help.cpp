#include "help/help.h"

#include "app/main.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

std::function<void(const QUrl&)>& webOpenerOverride()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

QStringList& helpFoldersOverride()
{
    static QStringList folders;
    return folders;
}

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The page's view: local files only. Nothing is fetched from the network and nothing runs (the
// view has no scripts); links to the web go to the desktop's browser, links within the help move
// within the window.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        setOpenExternalLinks(false);
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { follow(link); });
    }

    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl resolved = name.isRelative() ? source().resolved(name) : name;
        if (!resolved.isLocalFile()) return {};
        return QTextBrowser::loadResource(type, name);
    }

private:
    void follow(const QUrl& link)
    {
        if (isWebAddress(link)) {
            openWebAddress(link);
            return;
        }
        const QUrl target = source().resolved(link);
        if (target.isLocalFile()) setSource(target);
    }
};

// The full path of help.htm in the first folder that holds it, or empty.
QString findHelpPage()
{
    for (const QString& folder : helpPageFolders()) {
        const QString path = QDir(folder).filePath(QStringLiteral("help.htm"));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

} // namespace

void openWebAddress(const QUrl& address)
{
    if (webOpenerOverride())
        webOpenerOverride()(address);
    else
        QDesktopServices::openUrl(address);
}

void setWebOpenerForTests(std::function<void(const QUrl&)> opener) { webOpenerOverride() = std::move(opener); }

QStringList helpPageFolders()
{
    if (!helpFoldersOverride().isEmpty()) return helpFoldersOverride();
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/velmora")),
            QStringLiteral(VELMORA_DATADIR)};
}

void setHelpPageFoldersForTests(const QStringList& folders) { helpFoldersOverride() = folders; }

} // namespace velmora

TfHelp::TfHelp(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("fHelp"));
    setWindowTitle(QStringLiteral("Help"));
    WebBrowser1 = new velmora::HelpBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
    // The window manager places the window; its size is the designed one, within the screen.
    QSize size(870, 640);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

TfHelp::~TfHelp()
{
    if (fHelp == this) fHelp = nullptr;
}

void TfMain::ShowHelp()
{
    if (!fHelp) {
        auto* help = new TfHelp(this);
        fHelp = help;
        // Looked for and loaded at the first click only: a page put in place later waits for the
        // next run, and later clicks keep whatever page the user has moved to.
        const QString path = velmora::findHelpPage();
        if (!path.isEmpty()) {
            help->pageAddress = QStringLiteral("file://") + path;
            help->WebBrowser1->setSource(QUrl::fromLocalFile(path));
        }
    }
    fHelp->show();
    fHelp->raise();
    fHelp->activateWindow();
}

void TfMain::sbHelpClick(QObject*) { ShowHelp(); }
