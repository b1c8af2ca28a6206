#pragma once

#include <QByteArray>

class QTextDocument;

/**
 * @short The template file's rich-text form.
 *
 * Writes a template as RTF: its paragraphs and text (every character
 * outside ASCII as a Unicode control word, so any word processor reads it
 * back), and the font name, size, colour, bold, italic and underline of
 * each run. Reads that back, and reads the text of RTF written by other
 * word processors: unknown destinations are skipped, \'hh bytes are read in
 * the document's or the font's code page, Unicode control words with
 * their fallback characters skipped.
 */
namespace TemplateRtf {

/** True when @p bytes start like an RTF file. */
bool isRtf(const QByteArray& bytes);

QByteArray write(const QTextDocument& document);

/**
 * Replaces @p document's content with what @p rtf holds. False (and the
 * document untouched) when @p rtf is not RTF.
 */
bool read(const QByteArray& rtf, QTextDocument* document);

} // namespace TemplateRtf
