#pragma once

#include <string>

namespace velmora::media {

// Where Velmora keeps what it learns of the user's files beyond the clips themselves (capture
// rates, drawings of clips whose folders cannot be written): $XDG_DATA_HOME/velmora, else
// ~/.local/share/velmora. Empty where the environment names neither (a relative XDG_DATA_HOME
// does not count, as the XDG base directories say).
std::string userDataFolder();

// A free name beside `path` for a file of ours that cannot be read and is kept as it was
// instead of being written over: <path>.unreadable, else <path>.unreadable-2, -3, …
std::string asideName(const std::string& path);

} // namespace velmora::media
