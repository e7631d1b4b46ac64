// The cache of test clips shared by all test programs.
#include "clipmaker.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#ifndef VELMORA_FIXTURES_DEFAULT
#error "VELMORA_FIXTURES_DEFAULT must name the default fixture folder"
#endif

namespace velmora::testclips {

namespace {

// The fixture `name`, written by `make` on first use. Written under a name no other process or
// thread uses, then renamed into place in one step: a reader never sees half a clip, and two
// writers of the same clip both succeed.
std::string fixture(const std::string& name, const std::function<void(const std::string&)>& make)
{
    namespace fs = std::filesystem;
    const char* fromEnvironment = std::getenv("VELMORA_FIXTURES");
    const fs::path folder = fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment) : fs::path(VELMORA_FIXTURES_DEFAULT);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the fixture folder " + folder.string() + ": " + error.message());

    const fs::path target = folder / name;
    if (fs::exists(target))
        return target.string();

    static std::atomic<unsigned> counter{0};
    const fs::path temporary = folder / (".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name);
    make(temporary.string());
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary);
        throw std::runtime_error("cannot move the new clip to " + target.string() + ": " + error.message());
    }
    return target.string();
}

} // namespace

std::string fixtureClip(const ClipSpec& recipe)
{
    return fixture(recipe.key(), [&](const std::string& path) { makeClip(recipe, path); });
}

std::string fixtureRepeatedClip(const ClipSpec& piece, int copies, bool joinedHalfWay, const std::string& muxerOptions)
{
    std::string options = muxerOptions;
    for (char& c : options) {
        if (c == '=' || c == ':')
            c = '-';
    }
    std::string name = "x";
    name += std::to_string(copies);
    if (joinedHalfWay)
        name += "-joined";
    if (!options.empty()) {
        name += '-';
        name += options;
    }
    name += '-';
    name += piece.key();
    const std::string source = fixtureClip(piece);
    return fixture(name, [&](const std::string& path) { repeatClip(source, copies, joinedHalfWay, path, muxerOptions); });
}

} // namespace velmora::testclips
