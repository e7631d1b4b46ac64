#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileSystemModel;

namespace velmora {

// One choice of the open dialog's filter: the text the user sees and the file-name patterns it
// lets through (matched without regard to case: Windows users' clips are often CLIP.AVI).
struct FileFilterChoice {
    QString text;
    QStringList patterns;
};
const QList<FileFilterChoice>& videoFileFilterChoices();

// The open dialog of the main window (OpenDialog1): Qt's own file dialog, several files at once,
// resizable. It remembers, within the run, the choice in force and the first file of the last
// dialog that ended with Open; a cancelled dialog changes neither.
class OpenDialog : public QFileDialog {
public:
    explicit OpenDialog(QWidget* parent);

    // Runs the dialog modally. Returns the chosen files as full paths in the dialog's order, or
    // nothing when it is cancelled.
    QStringList execute();

    // The first file of the last accepted choice: the next dialog starts with it, in its folder.
    QString fileName;
    // The filter choice (0-based) in force when the last dialog was accepted.
    int filterIndex = 0;

private:
    void applyFilterChoice(int index);

    QComboBox* typeCombo_ = nullptr;
    QFileSystemModel* model_ = nullptr;
};

} // namespace velmora
