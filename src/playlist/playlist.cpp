// The play list: its handlers on the main window, and velmora::PlayList, which does their work.

#include "playlist/playlist.h"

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

PlayList::PlayList(QListWidget& list, QToolButton& previous, QToolButton& next, ClipLoader load, ErrorReport& errors)
    : list_(list), previous_(previous), next_(next), load_(std::move(load)), errors_(errors)
{
}

int PlayList::selectedIndex() const
{
    // The list is in single selection, so there is at most one; the current item alone does not
    // count (the user can deselect it with Ctrl and a click).
    const QModelIndexList rows = list_.selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PlayList::select(int row) { list_.setCurrentRow(row); }

void PlayList::add(const QString& path)
{
    try {
        list_.addItem(path);
    } catch (const std::bad_alloc&) {
        throw PlayListInsertError(QStringLiteral("Unable to insert a line"));
    }
    // The load comes before the selection: while it waits for the media control, further intake
    // can run, and the selection is read afresh afterwards.
    if (list_.count() == 1) load_(path);
    if (selectedIndex() == -1) select(0);
    updateButtons();
}

void PlayList::addInOrder(const QStringList& paths)
{
    std::exception_ptr failedLoad;
    for (const QString& path : paths) {
        try {
            add(path);
        } catch (const PlayListInsertError&) {
            // Both are said: the load's failure first, as it came first.
            if (failedLoad) guarded(errors_, [&] { std::rethrow_exception(failedLoad); });
            throw;
        } catch (...) {
            if (!failedLoad) failedLoad = std::current_exception();
        }
    }
    if (failedLoad) std::rethrow_exception(failedLoad);
}

void PlayList::updateButtons()
{
    const int selected = selectedIndex();
    previous_.setEnabled(selected > 0);
    next_.setEnabled(selected < list_.count() - 1);
}

void PlayList::loadSelected()
{
    const int selected = selectedIndex();
    if (selected < 0 || selected >= list_.count())
        throw VelmoraError(QStringLiteral("List index out of bounds (%1)").arg(selected));
    load_(list_.item(selected)->text());
    updateButtons();
}

void PlayList::removeSelected()
{
    const int row = selectedIndex();
    if (row < 0) return;
    delete list_.takeItem(row);
    // The view would hand the selection to a neighbour; the selected entry is gone and so is the
    // selection, so that a stray Delete cannot remove a second entry.
    list_.selectionModel()->clear();
}

void PlayList::next()
{
    const int selected = selectedIndex();
    if (selected >= list_.count() - 1) return;
    select(selected + 1);
    load_(list_.item(selected + 1)->text());
    updateButtons();
}

void PlayList::previous()
{
    const int selected = selectedIndex();
    if (selected <= 0) return;
    select(selected - 1);
    load_(list_.item(selected - 1)->text());
    updateButtons();
}

} // namespace velmora

void TfMain::connectPlaylistHandlers()
{
    lbPlayList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Thousands of dropped files must not cost a layout pass each.
    lbPlayList->setUniformItemSizes(true);
    velmora::ClipLoader load = seams_.loadClip;
    if (!load) load = [this](const QString& path) { LoadClip(path); };
    playList_ = std::make_unique<velmora::PlayList>(*lbPlayList, *sbPrevVideo, *sbNextVideo, std::move(load), errors_);

    PopupMenu1 = new QMenu(lbPlayList);
    PopupMenu1->setObjectName("PopupMenu1");
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName("Delete1");
    connect(Delete1, &QAction::triggered, this, guard([this] { Delete1Click(Delete1); }));
    connect(lbPlayList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(lbPlayList->viewport()->mapToGlobal(pos));
    });

    // Key release, not press: a held Delete key removes one entry, not one per repeat.
    new velmora::EventHook(lbPlayList, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) guarded([&] { lbPlayListKeyUp(lbPlayList, key->key(), key->modifiers()); });
        }
        return false;
    });
    new velmora::EventHook(lbPlayList->viewport(), [this](QObject*, QEvent* event) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Anywhere in the list, also below the last entry: it acts on the selected entry.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                guarded([this] { lbPlayListDblClick(lbPlayList); });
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

    connect(btnOpen, &QPushButton::clicked, this, guard([this] { btnOpenClick(btnOpen); }));
    connect(sbNextVideo, &QToolButton::clicked, this, guard([this] { sbNextVideoClick(sbNextVideo); }));
    connect(sbPrevVideo, &QToolButton::clicked, this, guard([this] { sbPrevVideoClick(sbPrevVideo); }));
}

void TfMain::AddToPlayList(const QString& path) { playList_->add(path); }

void TfMain::UpdateVideoButtons() { playList_->updateButtons(); }

void TfMain::lbPlayListDblClick(QObject*) { playList_->loadSelected(); }

void TfMain::lbPlayListKeyUp(QObject*, int Key, Qt::KeyboardModifiers)
{
    // Whatever the modifiers: Shift, Ctrl or Alt with Delete removes the entry too.
    if (Key == Qt::Key_Delete) playList_->removeSelected();
}

void TfMain::Delete1Click(QObject*) { playList_->removeSelected(); }

void TfMain::sbNextVideoClick(QObject*) { playList_->next(); }

void TfMain::sbPrevVideoClick(QObject*) { playList_->previous(); }
