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
    enum class Action { Run, Help, Version, UnknownOption, MissingArgument } action = Action::Run;
    StartShow show = StartShow::Normal;
    QStringList files; // every argument that is not an option, in order, as lossless path text
    // --compare FIRST SECOND: the two paths to compare (they are among `files` too, in their place)
    QStringList compare;
    QByteArray unknownOption; // the first argument that looked like an option and is none of ours,
                              // or the option whose arguments are missing
};

// Which arguments the parser takes for options it does not know. Qt reads its own options
// ("-platform", "-display", ...) from the command line when the application object is made, so
// before that only the long form "--name", which Qt does not document, can be called unknown.
enum class OptionCheck { LongOnly, Every };

// Arguments without the program name. "--" ends the options; everything after it is a path. Before
// it an argument that starts with a dash is an option ("-" alone is a path): one of those below,
// or else an unknown one, which ends the parse. Every other argument is a path.
StartRequest parseStartArguments(const std::vector<QByteArray>& arguments, OptionCheck check = OptionCheck::Every);

// Number of leading argv entries (program name included) that Qt may read its own options from:
// everything before the first "--".
int qtArgumentCount(int argc, char** argv);

// "Velmora 1.0.0.0".
QString versionText();
// Usage text for --help.
QString helpText();
// What the program prints on standard error for an unknown option: the option, then the usage.
QString unknownOptionText(const QByteArray& option);
// The same for an option given without the arguments it needs.
QString missingArgumentText(const QByteArray& option);

// The demo clip opened when the command line names no file: the installed copy beside the program
// or under the data folder, else the one the build made. Empty when there is none.
QString demoClipPath();

} // namespace velmora
