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

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The page's view: local files only. Nothing is fetched from the network and nothing runs (the
// view has no scripts); links to the web go to the desktop's browser, links within the help move
// within the window.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(QWidget* parent, WebOpener openWeb) : QTextBrowser(parent), openWeb_(std::move(openWeb))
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
            openWeb_(link);
            return;
        }
        const QUrl target = source().resolved(link);
        if (target.isLocalFile()) setSource(target);
    }

    const WebOpener openWeb_;
};

} // namespace

HelpDesk::HelpDesk(QStringList folders, WebOpener openWeb)
    : folders_(folders.isEmpty() ? programFolders() : std::move(folders)), openWeb_(std::move(openWeb))
{
    if (!openWeb_) openWeb_ = [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

QString HelpDesk::findPage() const
{
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(QStringLiteral("help.htm"));
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

void HelpDesk::openWeb(const QUrl& address) const { openWeb_(address); }

QStringList HelpDesk::programFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/velmora")),
            QStringLiteral(VELMORA_DATADIR)};
}

} // namespace velmora

TfHelp::TfHelp(QWidget* owner, velmora::WebOpener openWeb) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("fHelp"));
    setWindowTitle(QStringLiteral("Help"));
    WebBrowser1 = new velmora::HelpBrowser(this, std::move(openWeb));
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
        auto* help = new TfHelp(this, helpDesk_->webOpener());
        fHelp = help;
        // Looked for and loaded at the first click only: a page put in place later waits for the
        // next run, and later clicks keep whatever page the user has moved to.
        const QString path = helpDesk_->findPage();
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
