#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * @short Turning what GnuPG wrote into text for the views and save files.
 */
class GpgOutput
{
public:
    /**
     * Decodes a decrypted inline message: ISO-2022-JP when @p JISFlg is set,
     * otherwise UTF-8 (a leading byte-order mark is dropped).
     */
    static QString decode(const QByteArray& bytes, bool JISFlg);

    /** The "RemoveLF" treatment: every CR LF LF, then every CR LF CR LF, becomes CR LF. */
    static QString removeLF(QString text);

    /** Which use the reconstruction is for. */
    enum class Variant
    {
        Display, ///< the text view: the boundary may come from a multipart/alternative header
        Save     ///< a save file: the boundary is always "DLMTDStr1"
    };

    /**
     * Rebuilds the text of decrypted content that has no MIME parts from its
     * body lines @p lines. The delimiter is @p delimiter ("DLMTDStr1"), or
     * for the display, the boundary declared on the line after a
     * "multipart/alternative;" line. The lines between the first line that
     * holds the delimiter and the next one are taken; when they hold
     * "base64", what follows that word is base64-decoded and read as UTF-8
     * (with the "RemoveLF" treatment when @p removeLF) and returned as one
     * string. Otherwise the lines come back unchanged.
     */
    static QStringList reconstruct(const QStringList& lines, const QString& delimiter,
                                   Variant variant, bool removeLF);

    /** The delimiter of the display variant, or @p delimiter when the lines declare none. */
    static QString displayDelimiter(const QStringList& lines, const QString& delimiter);

    /**
     * True when @p bytes begin like an Internet message (a header field or a
     * "From " line). Plain decrypted text does not, and must not have its
     * first paragraph taken for a header.
     */
    static bool looksLikeMessage(const QByteArray& bytes);

    /** Splits text at CR LF, LF or lone CR; a final line break gives no empty last line. */
    static QStringList splitLines(const QString& text);

    /** Joins lines the way a line list's text is built: each line followed by CR LF. */
    static QString joinLines(const QStringList& lines);
};
