#include "playlist/opendialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>

#include <stdexcept>

namespace velmora {

const QList<FileFilterChoice>& videoFileFilterChoices()
{
    // "*.*" matches every file name on Windows, with or without a dot; "*" says so here.
    static const QList<FileFilterChoice> choices = {
        {QStringLiteral("Video files  (*.avi,*.dat,*.mpg,*.mp2, *.wmv)"),
         {QStringLiteral("*.avi"), QStringLiteral("*.dat"), QStringLiteral("*.mpg"), QStringLiteral("*.mp2"),
          QStringLiteral("*.wmv")}},
        {QStringLiteral("AVI (*.avi)"), {QStringLiteral("*.avi")}},
        {QStringLiteral("MPEG (*.dat,*.mpg,*.mp2)"),
         {QStringLiteral("*.dat"), QStringLiteral("*.mpg"), QStringLiteral("*.mp2")}},
        {QStringLiteral("WMV (*.wmv)"), {QStringLiteral("*.wmv")}},
        {QStringLiteral("ALL (*.*)"), {QStringLiteral("*")}},
    };
    return choices;
}

OpenDialog::OpenDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog: the desktop dialogs Qt reaches on Linux show only the text before the
    // parenthesis of a filter and match its patterns with regard to case.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, false);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);

    QStringList texts;
    for (const FileFilterChoice& choice : videoFileFilterChoices()) texts << choice.text;
    setNameFilters(texts);

    typeCombo_ = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    model_ = findChild<QFileSystemModel*>();
    if (!typeCombo_ || !model_) throw std::logic_error("Qt's file dialog has no file type list or file model");
    // Qt tidies the texts it is given (the two blanks become one); show them as they are written.
    for (int i = 0; i < texts.size(); ++i) typeCombo_->setItemText(i, texts.at(i));
    // Qt reads the patterns from the parentheses, which these texts do not hold in its form; the
    // model gets the real ones, after Qt has set its own on every change of the choice.
    model_->setFilter(model_->filter() & ~QDir::CaseSensitive);
    connect(typeCombo_, &QComboBox::activated, this, [this](int index) { applyFilterChoice(index); });
    applyFilterChoice(0);
}

void OpenDialog::applyFilterChoice(int index)
{
    if (index < 0 || index >= videoFileFilterChoices().size()) return;
    model_->setNameFilters(videoFileFilterChoices().at(index).patterns);
}

QStringList OpenDialog::execute()
{
    selectNameFilter(videoFileFilterChoices().at(filterIndex).text);
    applyFilterChoice(filterIndex);
    if (fileName.isEmpty()) {
        setDirectory(QDir::currentPath());
        selectFile(QString());
    } else {
        selectFile(fileName);
    }
    if (exec() != QDialog::Accepted) return {};
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return {};
    fileName = files.first();
    filterIndex = typeCombo_->currentIndex();
    return files;
}

} // namespace velmora
