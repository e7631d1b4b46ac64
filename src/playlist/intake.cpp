// The three ways clips reach the play list: the open dialog, files dropped on the main window and
// the command line. Each hands its paths one at a time, in its own order, to AddToPlayList; a load
// that fails on the way loses none of the files after it (velmora::PlayList::addInOrder), and the error box
// reports it once the intake is done.

#include "app/main.h"
#include "control/paths.h"
#include "playlist/opendialog.h"
#include "playlist/playlist.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <utility>

namespace {

bool holdsLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (!velmora::pathFromUrl(url).isEmpty()) return true;
    return false;
}

// Asked of the bytes themselves: Qt's own file checks cannot name every path Linux allows.
bool isExistingRegularFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(velmora::pathToBytes(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

void TfMain::btnOpenClick(QObject*)
{
    if (!OpenDialog1) OpenDialog1 = new velmora::OpenDialog(this);
    // A copy: another dialog may run while a load below waits for the media control.
    const QStringList files = static_cast<velmora::OpenDialog*>(OpenDialog1)->execute();
    playList_->addInOrder(files);
}

void TfMain::WMDropFiles(const QStringList& paths)
{
    playList_->addInOrder(paths);
}

void TfMain::FormCreate(QObject*) { setAcceptDrops(true); }

void TfMain::FormShow(QObject*)
{
    // Read once: the arguments are taken, so a later show does not add them again.
    const QStringList arguments = std::exchange(commandLineFiles, {});
    const QStringList compare = std::exchange(commandLineCompare, {});
    // The two to compare come first, whatever they are: what is wrong with either is said.
    QStringList files = compare;
    for (const QString& argument : arguments)
        if (!compare.contains(argument) && isExistingRegularFile(argument)) files << argument;
    if (compare.size() != 2) {
        playList_->addInOrder(files);
        return;
    }
    // The list loads the first of the two; the second is compared with it, paused on both.
    std::exception_ptr firstFailed;
    try {
        playList_->addInOrder(files);
    } catch (const velmora::PlayListInsertError&) {
        throw;
    } catch (...) {
        firstFailed = std::current_exception();
    }
    if (!firstFailed) {
        CompareWith(compare[1]); // a failure names the second; the first stays open
        return;
    }
    // The first could not be opened: the second alone, and then the first's failure.
    guarded([&] {
        lbPlayList->setCurrentRow(static_cast<int>(files.indexOf(compare[1])));
        LoadClip(compare[1]);
        UpdateVideoButtons();
    });
    std::rethrow_exception(firstFailed);
}

void TfMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (holdsLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void TfMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (holdsLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void TfMain::dropEvent(QDropEvent* event)
{
    if (!holdsLocalFiles(event->mimeData())) return;
    // Every name whole, whatever its length; folders too, as they come. Other kinds of address
    // (web pages, remote files) are left out.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = velmora::pathFromUrl(url);
        if (!path.isEmpty()) paths << path;
    }
    // Accepted before the files are added: the drop itself succeeded even if a load fails.
    event->acceptProposedAction();
    guarded([&] { WMDropFiles(paths); });
}
