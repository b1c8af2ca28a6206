#pragma once

#include <QString>

class MimeMessage;

/**
 * @short Attachment names and working files.
 *
 * Names that come from a message never choose where a file is written: they
 * are reduced to a plain file name first, so nothing lands outside the
 * working or destination folder.
 */
namespace AttachmentFiles {

/** Name used when nothing usable is left of a name. */
inline constexpr char FallbackName[] = "ver.dat";

/**
 * The last path component of @p name (either slash counts), without
 * control characters, never "", "." or ".."; at most 255 bytes in UTF-8.
 */
QString plainFileName(const QString& name);

/** The content description + ".dat", every "/" replaced by "_". */
QString AttachmentFileName(const QString& description);

/** "<data folder>/mail_dat". */
QString workingFolder(const QString& dataFolder);
/** "<data folder>/mail_dat/2nd". */
QString tnefFolder(const QString& dataFolder);
/** The working folder + the plain file name of @p caption. */
QString workingFile(const QString& dataFolder, const QString& caption);

/**
 * The first attachment part whose file name equals @p caption, or whose
 * AttachmentFileName of its description does (exact comparison when
 * @p byDescriptionToo); -1 when none.
 */
int findAttachment(const MimeMessage& message, const QString& caption,
                   bool byDescriptionToo = true);

/** Part @p part of @p message is a TNEF stream (application/ms-tnef). */
bool isTnefPart(const MimeMessage& message, int part);

/**
 * Writes the attachment part with index @p part of @p message to @p path.
 * False when @p part is no attachment part of it or it cannot be written
 * (with @p error).
 */
bool saveAttachmentPart(const MimeMessage& message, int part, const QString& path,
                        QString* error = nullptr);

/**
 * Finds the attachment by caption and writes it to @p path. False when it
 * is not found or cannot be written (with @p error).
 */
bool saveAttachment(const MimeMessage& message, const QString& caption, const QString& path,
                    QString* error = nullptr, bool byDescriptionToo = true);

} // namespace AttachmentFiles
