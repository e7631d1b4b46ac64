// The play list: the list box's own items are the only store (item text = the path exactly as it
// arrived). Which entry is loaded is not recorded anywhere; after each load made here the selected
// entry is the loaded one, and the two part when the user moves the selection or deletes.

#include "playlist/playlist.h"

#include "common/errorreport.h"
#include "app/main.h"
#include "common/eventhook.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <exception>
#include <new>
#include <utility>

namespace velmora {

namespace {

ClipLoader& clipLoaderOverride()
{
    static ClipLoader loader;
    return loader;
}

void loadEntry(TfMain& window, const QString& path)
{
    if (clipLoaderOverride())
        clipLoaderOverride()(window, path);
    else
        window.LoadClip(path);
}

// The row of the selected entry, or -1. The list is in single selection, so there is at most one;
// the current item alone does not count (the user can deselect it with Ctrl and a click).
int selectedIndex(const QListWidget* list)
{
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Shows an error caught earlier in the error box, as the application shows one that ends a handler.
void reportFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
}

void removeSelectedEntry(QListWidget* list)
{
    const int row = selectedIndex(list);
    if (row < 0) return;
    delete list->takeItem(row);
    // The view would hand the selection to a neighbour; the selected entry is gone and so is the
    // selection, so that a stray Delete cannot remove a second entry.
    list->selectionModel()->clear();
}

} // namespace

void setClipLoaderForTests(ClipLoader loader) { clipLoaderOverride() = std::move(loader); }

void addInOrder(const QStringList& paths, const std::function<void(const QString&)>& add)
{
    std::exception_ptr failedLoad;
    for (const QString& path : paths) {
        try {
            add(path);
        } catch (const PlayListInsertError&) {
            // Both are said: the load's failure first, as it came first.
            if (failedLoad) reportFailure(failedLoad);
            throw;
        } catch (...) {
            if (!failedLoad) failedLoad = std::current_exception();
        }
    }
    if (failedLoad) std::rethrow_exception(failedLoad);
}

} // namespace velmora

void TfMain::connectPlaylistHandlers()
{
    lbPlayList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Thousands of dropped files must not cost a layout pass each.
    lbPlayList->setUniformItemSizes(true);

    PopupMenu1 = new QMenu(lbPlayList);
    PopupMenu1->setObjectName("PopupMenu1");
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName("Delete1");
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(Delete1); });
    connect(lbPlayList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(lbPlayList->viewport()->mapToGlobal(pos));
    });

    // Key release, not press: a held Delete key removes one entry, not one per repeat.
    new velmora::EventHook(lbPlayList, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) lbPlayListKeyUp(lbPlayList, key->key(), key->modifiers());
        }
        return false;
    });
    new velmora::EventHook(lbPlayList->viewport(), [this](QObject*, QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Anywhere in the list, also below the last entry: it acts on the selected entry.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) lbPlayListDblClick(lbPlayList);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // The right button opens the menu only; it does not move the selection, so "Delete"
            // removes the selected entry whichever entry the pointer is over.
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        default:
            return false;
        }
    });

    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(btnOpen); });
    connect(sbNextVideo, &QToolButton::clicked, this, [this] { sbNextVideoClick(sbNextVideo); });
    connect(sbPrevVideo, &QToolButton::clicked, this, [this] { sbPrevVideoClick(sbPrevVideo); });
}

void TfMain::AddToPlayList(const QString& path)
{
    try {
        lbPlayList->addItem(path);
    } catch (const std::bad_alloc&) {
        throw velmora::PlayListInsertError(QStringLiteral("Unable to insert a line"));
    }
    // The load comes before the selection: while LoadClip waits for the media control, further
    // intake can run, and the selection is read afresh afterwards.
    if (lbPlayList->count() == 1) velmora::loadEntry(*this, path);
    if (velmora::selectedIndex(lbPlayList) == -1) lbPlayList->setCurrentRow(0);
    UpdateVideoButtons();
}

void TfMain::UpdateVideoButtons()
{
    const int selected = velmora::selectedIndex(lbPlayList);
    sbPrevVideo->setEnabled(selected > 0);
    sbNextVideo->setEnabled(selected < lbPlayList->count() - 1);
}

void TfMain::lbPlayListDblClick(QObject*)
{
    const int selected = velmora::selectedIndex(lbPlayList);
    if (selected < 0 || selected >= lbPlayList->count())
        throw VelmoraError(QStringLiteral("List index out of bounds (%1)").arg(selected));
    velmora::loadEntry(*this, lbPlayList->item(selected)->text());
    UpdateVideoButtons();
}

void TfMain::lbPlayListKeyUp(QObject*, int Key, Qt::KeyboardModifiers)
{
    // Whatever the modifiers: Shift, Ctrl or Alt with Delete removes the entry too.
    if (Key == Qt::Key_Delete) velmora::removeSelectedEntry(lbPlayList);
}

void TfMain::Delete1Click(QObject*) { velmora::removeSelectedEntry(lbPlayList); }

void TfMain::sbNextVideoClick(QObject*)
{
    const int selected = velmora::selectedIndex(lbPlayList);
    if (selected >= lbPlayList->count() - 1) return;
    lbPlayList->setCurrentRow(selected + 1);
    velmora::loadEntry(*this, lbPlayList->item(selected + 1)->text());
    UpdateVideoButtons();
}

void TfMain::sbPrevVideoClick(QObject*)
{
    const int selected = velmora::selectedIndex(lbPlayList);
    if (selected <= 0) return;
    lbPlayList->setCurrentRow(selected - 1);
    velmora::loadEntry(*this, lbPlayList->item(selected - 1)->text());
    UpdateVideoButtons();
}
