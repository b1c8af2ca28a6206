#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * @short Decrypted content as the OpenPGP commands see it.
 *
 * The MIME reader fills it from GnuPG's output file: the parts in order
 * (leaves of the MIME tree), or for content without parts its body lines.
 */
struct DecryptedContent
{
    struct Part
    {
        bool attachment = false;
        /** Content type with parameters, e.g. "text/plain; charset=utf-8". */
        QString contentType;
        QString fileName;
        /** A text part's lines, decoded in its charset. */
        QStringList lines;
    };

    QList<Part> parts;
    /** Lines of content without parts. */
    QStringList bodyLines;

    bool hasParts() const { return !parts.isEmpty(); }
};

/**
 * @short What the OpenPGP commands need from the MIME side.
 *
 * The reading code implements it over its MIME reader: the message that was
 * read (the first attachment list), and the decrypted message that the
 * second list, its save and its open commands work on.
 */
class PgpMessageAccess
{
public:
    virtual ~PgpMessageAccess() = default;

    /**
     * Saves the attachment of the message read whose caption is @p caption
     * (found by file name or by its description name) to @p path. False when
     * there is no such attachment or it cannot be written.
     */
    virtual bool saveReadAttachment(const QString& caption, const QString& path) = 0;

    /**
     * Saves the data of the second-list item @p caption to @p path: the first
     * attachment part of the decrypted message with that file name (or, for a
     * list filled from a TNEF attachment, the extracted file).
     */
    virtual bool saveSecondListItem(const QString& caption, const QString& path) = 0;

    /**
     * Loads GnuPG's output @p path as the decrypted message kept for the
     * second list (replacing the one before) and describes it.
     */
    virtual DecryptedContent loadDecryptedMessage(const QString& path) = 0;

    /** Describes GnuPG's output @p path without replacing the kept decrypted message. */
    virtual DecryptedContent parseDecryptedFile(const QString& path) = 0;
};
