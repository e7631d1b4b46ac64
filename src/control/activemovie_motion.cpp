// Seeing the motion on the media control: the ghosts of the neighbouring frames, which the view
// composes, switched and set up from the picture's menu and the G key.
#include "control/activemovie.h"

#include "control/ghost_dialog.h"
#include "view/picture_view.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

void TActiveMovie::setGhostsOn(bool on) { view_->setGhostsOn(on); }

bool TActiveMovie::ghostsOn() const { return view_->ghosts().on; }

void TActiveMovie::ghostSettingsDialog(QWidget* dialogParent)
{
    const auto chosen = velmora::frames::askGhostSettings(dialogParent ? dialogParent : window(), view_->ghosts());
    if (chosen) view_->setGhosts(*chosen);
}

void TActiveMovie::addGhostsEntry()
{
    // The view holds the ghosts; the entry follows it, whoever switched them (the key, the dialog).
    QAction* ghosts = pictureMenu_->addAction(tr("Ghosts"));
    ghosts->setObjectName(QStringLiteral("ghosts"));
    ghosts->setCheckable(true);
    ghosts->setChecked(ghostsOn());
    connect(ghosts, &QAction::toggled, this, [this](bool on) { guarded([this, on] { setGhostsOn(on); }); });
    connect(view_, &velmora::view::PictureView::ghostsChanged, ghosts, [ghosts](const velmora::view::GhostSettings& s) {
        const QSignalBlocker block(ghosts);
        ghosts->setChecked(s.on);
    });
}
