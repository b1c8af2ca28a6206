#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace cli {

/** Exit statuses shared by every command (the manual page lists them). */
enum ExitStatus
{
    ExitSuccess = 0,
    ExitFailure = 1,
    ExitUsageError = 2,
};

/**
 * @short The options of one pomkari-cli command.
 *
 * Every command takes --store PATH and --help (-h); each adds its own
 * options. parse() answers --help with the command's usage on stdout, and
 * an unknown option, a missing value or a bad value with one line on stderr
 * naming the command and exit status 2. Only the arguments after "--" may
 * start with a dash; "-" alone is an argument. The --store path never
 * starts with a dash, so an option is never taken for it.
 */
class CommandOptions
{
public:
    /**
     * @p command is the command's name, @p usage the text --help prints.
     * @p takesStore false leaves --store out (commands that need no store).
     */
    CommandOptions(const QString& command, const QString& usage, bool takesStore = true);

    /** Adds an option of the command's own. */
    void add(const QCommandLineOption& option) { m_parser.addOption(option); }

    /**
     * Parses the arguments after the command's name. Returns -1 when the
     * command is to run, otherwise the exit status to end with now.
     */
    int parse(const QStringList& arguments);

    /**
     * parse() for a command that takes no arguments beyond its options:
     * a left-over argument is a usage error.
     */
    int parseWithoutArguments(const QStringList& arguments);

    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    QString value(const QString& name) const { return m_parser.value(name); }
    QStringList values(const QString& name) const { return m_parser.values(name); }
    QStringList positional() const { return m_parser.positionalArguments(); }

    /** The --store value, or empty for the settings file's store. */
    QString store() const;

    /** Reports a usage error in one line and returns ExitUsageError. */
    int usageError(const QString& text) const;

private:
    QString m_command;
    QString m_usage;
    bool m_takesStore;
    QCommandLineParser m_parser;
};

} // namespace cli
