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
        /** The part's index in the message it comes from. */
        int index = -1;
    };

    QList<Part> parts;
    /** Lines of content without parts. */
    QStringList bodyLines;

    bool hasParts() const { return !parts.isEmpty(); }
};

/**
 * @short The state of the attachment list a command works on.
 *
 * An item is its caption and the part it stands for (AttachmentItem::part):
 * several nameless attachments share the caption "ver.dat", so the data
 * is always found by the part.
 */
struct AttachmentSelection
{
    bool hasItems = false;
    bool selected = false;
    QString caption;
    /** The part the selected item stands for; -1 for none or an extracted file. */
    int part = -1;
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
     * Saves the attachment of the message read that the first list's
     * selected @p item stands for to @p path. False when there is no such
     * attachment or it cannot be written.
     */
    virtual bool saveReadAttachment(const AttachmentSelection& item, const QString& path) = 0;

    /**
     * Saves the data of the second list's selected @p item to @p path: the
     * attachment part of the decrypted message it stands for (or, for a list
     * filled from a TNEF attachment, the extracted file).
     */
    virtual bool saveSecondListItem(const AttachmentSelection& item, const QString& path) = 0;

    /**
     * Loads GnuPG's output @p path as the decrypted message kept for the
     * second list (replacing the one before) and describes it.
     */
    virtual DecryptedContent loadDecryptedMessage(const QString& path) = 0;

    /** Describes GnuPG's output @p path without replacing the kept decrypted message. */
    virtual DecryptedContent parseDecryptedFile(const QString& path) = 0;
};
