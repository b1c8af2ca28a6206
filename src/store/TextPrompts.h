#pragma once

#include "shell/Prompts.h"

#include <QTextStream>

/**
 * @short Prompts for command-line use: messages go to a text stream
 * (standard error by default), questions take their default button and file
 * dialogs are cancelled.
 */
class TextPrompts : public Prompts
{
public:
    explicit TextPrompts(FILE* to = stderr) : m_out(to) {}

    /** Text put in front of every message, such as the file being handled. */
    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    /** Number of errors shown so far. */
    int errorCount() const { return m_errors; }

    void information(const QString& text) override { write(text); }
    void error(const QString& text) override
    {
        ++m_errors;
        write(text);
    }
    Answer confirm(const QString& text, bool defaultYes) override
    {
        write(text);
        return defaultYes ? Answer::Yes : Answer::No;
    }
    QStringList openFileNames(FileDialog&) override { return {}; }
    QString saveFileName(FileDialog&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }

    void write(const QString& text)
    {
        m_out << m_prefix << text << "\n";
        m_out.flush();
    }

private:
    QTextStream m_out;
    QString m_prefix;
    int m_errors = 0;
};
