#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

/**
 * @short Writes the attachments and message bodies of a TNEF stream into a
 * folder.
 *
 * Each attachment goes under its own file name (long name, else short name,
 * else title + ".dat", else "Untitled.dat"); the message's bodies go to
 * "Body.txt", "Body.html" and "RtfCompressed.dat" (compressed RTF as it
 * stands). Existing files are never overwritten: a taken name gets a number.
 * Data goes from the stream to the files in pieces of at most 4096 bytes.
 */
class TnefAttachmentParser
{
public:
    /**
     * Extracts @p source (seekable, positioned at the signature, not closed
     * here) into @p destinationFolder, an existing folder given with a
     * trailing path delimiter.
     *
     * Throws TnefException on the first fault in the stream; the files
     * written up to then stay in the folder. An attachment whose data was
     * read in full before the fault is given its own name (as far as the
     * stream told it); data cut short by the fault keeps the temporary name.
     */
    void parse(QIODevice* source, const QString& destinationFolder);

    /** Paths of the files the last parse() created, under their final names, in order. */
    const QStringList& writtenFiles() const { return m_writtenFiles; }

private:
    QStringList m_writtenFiles;
};
