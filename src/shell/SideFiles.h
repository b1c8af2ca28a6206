#pragma once

#include <QString>
#include <QStringList>

/**
 * @short The text side files kept in the data folder beside the settings file.
 *
 * They are UTF-8 with a byte-order mark and CR LF line ends. Reading accepts
 * a file without the mark and with bare LF or CR line ends; bytes that are
 * not UTF-8 make the read fail, so a file saved in another encoding is never
 * taken in garbled.
 */
namespace SideFiles {

inline const QString MailAddressList = QStringLiteral("$MailAddressList.txt");
inline const QString RankNames = QStringLiteral("$RNK_Name.Txt");
inline const QString MaskList = QStringLiteral("$MSK_List.Txt");
inline const QString FormTitle = QStringLiteral("$FormTitle.txt");

/**
 * The lines of a text file. A line break at the very end does not start
 * another line. Returns false (and sets @p error when given) when the file
 * cannot be read or is not UTF-8; @p lines is then left untouched.
 */
bool readLines(const QString& path, QStringList* lines, QString* error = nullptr);

/**
 * The whole text of a file (byte-order mark removed, line ends as stored).
 * Same failures as readLines().
 */
bool readText(const QString& path, QString* text, QString* error = nullptr);

/**
 * Writes @p lines as UTF-8 with a byte-order mark, every line ended by CR LF.
 * The old file is replaced only when the new one is complete.
 */
bool writeLines(const QString& path, const QStringList& lines, QString* error = nullptr);

/**
 * The title kept in the title file: its whole text with white space and
 * control characters removed at both ends; empty when it cannot be read.
 */
QString readTitle(const QString& path);

} // namespace SideFiles
