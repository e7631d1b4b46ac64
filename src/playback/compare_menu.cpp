// The picture's menu entries that start and end comparing two clips: "Compare with…" a play-list
// entry or a file chosen, and "Stop comparing" while two are compared. The session's own entries
// (layouts, sync, sound) come and go with it.
#include "app/main.h"
#include "compare/session.h"
#include "control/activemovie.h"
#include "playback/videofrm.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>

void TfMain::connectCompareHandlers(TfVideo& video)
{
    QMenu* picture = video.am->pictureMenu();
    picture->addSeparator();
    QMenu* with = picture->addMenu(tr("Compare with…"));
    with->setObjectName(QStringLiteral("compareWithMenu"));
    with->menuAction()->setObjectName(QStringLiteral("compareWith"));
    // The play list's entries as they stand when the menu opens, the loaded clip left out.
    connect(with, &QMenu::aboutToShow, this, [this, with, &video] {
        with->clear();
        for (int row = 0; row < lbPlayList->count(); ++row) {
            const QString path = lbPlayList->item(row)->text();
            if (path == video.am->FileName()) continue;
            QAction* entry = with->addAction(QFileInfo(path).fileName());
            entry->setObjectName(QStringLiteral("compareWithEntry"));
            entry->setToolTip(path);
            entry->setData(path);
            connect(entry, &QAction::triggered, this, guard([this, path] { CompareWith(path); }));
        }
        with->addSeparator();
        QAction* file = with->addAction(tr("File…"));
        file->setObjectName(QStringLiteral("compareWithFile"));
        connect(file, &QAction::triggered, this, guard([this, &video] {
            const QString folder = QFileInfo(video.am->FileName()).absolutePath();
            const QString path = QFileDialog::getOpenFileName(&video, tr("Compare with"), folder);
            if (path.isEmpty()) return;
            // Like the clips given on the command line to compare, it goes to the play list too.
            AddToPlayList(path);
            CompareWith(path);
        }));
    });
    QAction* stop = picture->addAction(tr("Stop comparing"));
    stop->setObjectName(QStringLiteral("stopComparing"));
    connect(stop, &QAction::triggered, this, guard([this] { StopComparing(); }));
    connect(picture, &QMenu::aboutToShow, stop, [stop, &video] { stop->setVisible(video.comparison != nullptr); });
}
