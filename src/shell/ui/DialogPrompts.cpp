/*
 * Shows the Prompts interface as modal Qt message boxes and file dialogs. Each box and dialog is
 * parented to owner(): the modal window running now, or else the stored parent. keepAbove() gives
 * the box the stay-on-top flag when that owner's window has it. File dialogs take their filters as
 * "caption|patterns" pairs: prepare() turns them into Qt name filters, and after an accepted
 * dialog readBack() writes the chosen filter's 1-based index into the options. A caller can pass
 * the same options again and get the same filter. An empty title falls back to the application
 * name.
 */
#include "shell/ui/DialogPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

/** "caption|*.a;*.b|caption2|*.c" becomes Qt's "caption (*.a *.b)" list. */
QStringList qtFilters(const QString& filter)
{
    // Parts are read in caption/pattern pairs, and a trailing caption without patterns is dropped.
    // For example, "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*.*)".
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
}

// An empty title is replaced by the application's name.
QString title(const QString& t)
{
    return t.isEmpty() ? QApplication::applicationName() : t;
}

void prepare(QFileDialog& dialog, const Prompts::FileDialog& o)
{
    const QStringList filters = qtFilters(o.filter);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1. With 0, or a number past the last filter, Qt's default selection
    // (the first filter) stays.
    if (o.filterIndex >= 1 && o.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[o.filterIndex - 1]);
    if (!o.initialDir.isEmpty())
        dialog.setDirectory(o.initialDir);
    if (!o.defaultExt.isEmpty())
        dialog.setDefaultSuffix(o.defaultExt);
    if (!o.fileName.isEmpty())
        dialog.selectFile(o.fileName);
}

/** The answer a question box was closed with; closing it otherwise cancels. */
Prompts::Answer answerOf(int result)
{
    // The message box exec() result is the standard button pressed. Any other result is treated as
    // Cancel.
    if (result == QMessageBox::Yes)
        return Prompts::Answer::Yes;
    if (result == QMessageBox::No)
        return Prompts::Answer::No;
    return Prompts::Answer::Cancel;
}

void readBack(const QFileDialog& dialog, Prompts::FileDialog& o)
{
    // The list is rebuilt from the same filter string, so the selected filter's text matches one
    // of the entries prepare() set. If it is not found, filterIndex keeps its old value.
    const int index = qtFilters(o.filter).indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        o.filterIndex = index + 1;
}

} // namespace

QWidget* DialogPrompts::owner() const
{
    // A box belongs to the dialog that is running, so it stands above it
    // even when that dialog stays on top of every other window.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return m_parent;
}

void DialogPrompts::keepAbove(QWidget& dialog) const
{
    // Above a window that stays on top (the splash, the search dialog) only
    // a window that stays on top as well can be seen.
    QWidget* below = owner();
    if (below && below->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void DialogPrompts::information(const QString& text)
{
    QMessageBox box(QMessageBox::Information, title(QString()), text, QMessageBox::Ok, owner());
    keepAbove(box);
    box.exec();
}

void DialogPrompts::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title(QString()), text, QMessageBox::Ok, owner());
    keepAbove(box);
    box.exec();
}

Prompts::Answer DialogPrompts::confirm(const QString& text, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, title(QString()), text,
                    QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // The answer goes through answerOf(), so a close that is neither Yes nor No comes back as
    // Cancel.
    box.setEscapeButton(QMessageBox::NoButton);
    keepAbove(box);
    return answerOf(box.exec());
}

Prompts::Answer DialogPrompts::confirmOrCancel(const QString& text)
{
    QMessageBox box(QMessageBox::Question, title(QString()), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    // With Cancel as the default, pressing Enter chooses neither Yes nor No.
    box.setDefaultButton(QMessageBox::Cancel);
    return answerOf(box.exec());
}

QStringList DialogPrompts::openFileNames(FileDialog& options)
{
    QFileDialog dialog(owner(), options.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // With multiSelect several existing files can be picked; without it, exactly one.
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    prepare(dialog, options);
    keepAbove(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    readBack(dialog, options);
    return dialog.selectedFiles();
}

QString DialogPrompts::saveFileName(FileDialog& options)
{
    QFileDialog dialog(owner(), options.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The Qt option is the negation: overwrite confirmation is asked only when confirmOverwrite is
    // set.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
    prepare(dialog, options);
    keepAbove(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    readBack(dialog, options);
    // value(0) gives an empty string if nothing was selected.
    return dialog.selectedFiles().value(0);
}

QString DialogPrompts::pickFolder(const QString& t, const QString& startDir)
{
    // getExistingDirectory returns an empty string when the user cancels.
    return QFileDialog::getExistingDirectory(owner(), title(t), startDir);
}
