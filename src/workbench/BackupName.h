#pragma once

#include <QDate>
#include <QString>

/**
 * @short How a backup copy is named: identification in front, date behind.
 */
struct BackupNaming
{
    /** Put the identification string in front of the name. */
    bool header = false;
    /** The identification string, e.g. "【完了】" (trimmed when used). */
    QString identification;
    /** Put the date behind the name, before its extension. */
    bool footer = false;
    QDate date;
    /** "_", "-", " " or empty. */
    QString delimiter;

    /** The delimiter of choice @p index (0 "_", 1 "-", 2 " ", 3 none);
     *  empty outside 0..3. */
    static QString delimiterForChoice(int index);
    /** The choice that gives @p delimiter (3 for an empty or unknown one). */
    static int choiceForDelimiter(const QString& delimiter);

    /**
     * The name of the copy of @p fileName (a bare file name): header,
     * delimiter, name; then, with the footer, delimiter and date as
     * "yyyyMMdd" before the extension (a name without extension gets the
     * date at its end).
     */
    QString targetName(const QString& fileName) const;

    /**
     * Whether @p fileName already carries the identification string in
     * front, so it is not copied again. An empty identification marks
     * nothing.
     */
    static bool isAlreadyMarked(const QString& fileName, const QString& identification);
};
