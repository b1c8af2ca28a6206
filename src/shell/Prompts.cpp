/*
 * Implements the test double. Each call appends its kind and text to m_shown, then answers from
 * its queue, taking the default button or cancelling when the queue is empty.
 */
#include "shell/Prompts.h"

QStringList FakePrompts::texts(const QString& kind) const
{
    QStringList out;
    for (const Shown& s : m_shown) {
        if (kind.isEmpty() || s.kind == kind)
            out << s.text;
    }
    return out;
}

void FakePrompts::information(const QString& text)
{
    m_shown.append({QStringLiteral("information"), text});
}

void FakePrompts::error(const QString& text)
{
    m_shown.append({QStringLiteral("error"), text});
}

Prompts::Answer FakePrompts::confirm(const QString& text, bool defaultYes)
{
    m_shown.append({QStringLiteral("confirm"), text});
    if (m_answers.isEmpty())
        return defaultYes ? Answer::Yes : Answer::No;
    // Answers are used up in order, one per confirm() call, including calls made through
    // confirmOrCancel().
    return m_answers.takeFirst();
}

QStringList FakePrompts::openFileNames(FileDialog& options)
{
    m_shown.append({QStringLiteral("open"), options.title});
    m_lastDialog = options;
    return m_files.isEmpty() ? QStringList() : m_files.takeFirst();
}

QString FakePrompts::saveFileName(FileDialog& options)
{
    m_shown.append({QStringLiteral("save"), options.title});
    m_lastDialog = options;
    // Takes the first name of the queued list, so a queued empty list also cancels.
    return m_files.isEmpty() ? QString() : m_files.takeFirst().value(0);
}

QString FakePrompts::pickFolder(const QString& title, const QString& startDir)
{
    Q_UNUSED(startDir);
    m_shown.append({QStringLiteral("folder"), title});
    return m_folders.isEmpty() ? QString() : m_folders.takeFirst();
}
