#pragma once

#include "common/errorreport.h"

#include <QString>
#include <QStringList>

#include <functional>

class TfMain;

namespace velmora {

// The list refused a new entry (it is out of memory). Unlike a failed load, it ends a file intake.
class PlayListInsertError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

// Hands `paths` one at a time, in order, to `add` (AddToPlayList). A load that fails (only the
// first entry of an empty list loads) ends no intake: the files named after it reach the list
// too, and its error is raised again once the last one is in, so that the box reports it once,
// after the intake. A refused entry still ends the intake at that file.
void addInOrder(const QStringList& paths, const std::function<void(const QString&)>& add);

// Every clip the play list loads goes through TfMain::LoadClip. A window test may put its own
// loader in that place to record what would be loaded (or to make a load fail); an empty
// function restores LoadClip.
using ClipLoader = std::function<void(TfMain& window, const QString& path)>;
void setClipLoaderForTests(ClipLoader loader);

} // namespace velmora
