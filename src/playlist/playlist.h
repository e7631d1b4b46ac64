#pragma once

#include "common/errorreport.h"

#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QToolButton;

namespace velmora {

// The list refused a new entry (it is out of memory). Unlike a failed load, it ends a file intake.
class PlayListInsertError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

// Loads one clip: TfMain::LoadClip (a test may record instead). What it raises ends the caller.
using ClipLoader = std::function<void(const QString& path)>;

// The play list's work below its handlers. The list box's own items are the only store (item
// text = the path exactly as it arrived). Which entry is loaded is recorded nowhere: after each
// load made here the selected entry is the loaded one, and the two part when the user moves the
// selection or deletes. The previous and next buttons are refreshed only by add, load, next and
// previous, so they may be stale in between. User-interface thread only; every operation reads
// the selection and the count afresh, since a load waits with the events going on.
class PlayList {
public:
    PlayList(QListWidget& list, QToolButton& previous, QToolButton& next, ClipLoader load, ErrorReport& errors);

    // Appends one path; loads it when it is the only entry; selects entry 0 when none is selected.
    void add(const QString& path);
    // Hands `paths` one at a time, in order, to add(). A load that fails (only the first entry of
    // an empty list loads) ends no intake: the files named after it reach the list too, and its
    // error is raised again once the last one is in, so that the box reports it once, after the
    // intake. A refused entry still ends the intake at that file.
    void addInOrder(const QStringList& paths);
    void updateButtons();
    // Loads the selected entry (again, if it is the loaded one); fails with the list's index error
    // when none is selected.
    void loadSelected();
    // Removes the selected entry; with none selected nothing happens.
    void removeSelected();
    // Select and load the next or the previous entry, counted from the selection.
    void next();
    void previous();

    // The row of the selected entry, or -1.
    int selectedIndex() const;

private:
    void select(int row);

    QListWidget& list_;
    QToolButton& previous_;
    QToolButton& next_;
    const ClipLoader load_;
    ErrorReport& errors_;
};

} // namespace velmora
