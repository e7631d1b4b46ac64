#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the command line asks of the program. Options are read from the raw argument bytes so that
// a path in any encoding reaches the play list unchanged.
namespace velmora {

enum class StartShow { Normal, Maximized, Minimized };

struct StartRequest {
    enum class Action { Run, Help, Version } action = Action::Run;
    StartShow show = StartShow::Normal;
    QStringList files; // every argument that is not an option, in order, as lossless path text
};

// Arguments without the program name. "--" ends the options; everything after it is a path, and so
// is every argument before it that is not one of the options below.
StartRequest parseStartArguments(const std::vector<QByteArray>& arguments);

// Number of leading argv entries (program name included) that Qt may read its own options from:
// everything before the first "--".
int qtArgumentCount(int argc, char** argv);

// "Velmora 1.0.0.0".
QString versionText();
// Usage text for --help.
QString helpText();

// The demo clip opened when the command line names no file: the installed copy beside the program
// or under the data folder, else the one the build made. Empty when there is none.
QString demoClipPath();

} // namespace velmora
