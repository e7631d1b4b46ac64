#pragma once

#include <QString>

#include <functional>

class TfMain;

namespace velmora {

// Every clip the play list loads goes through TfMain::LoadClip. A window test may put its own
// loader in that place to record what would be loaded (or to make a load fail); an empty
// function restores LoadClip.
using ClipLoader = std::function<void(TfMain& window, const QString& path)>;
void setClipLoaderForTests(ClipLoader loader);

} // namespace velmora
