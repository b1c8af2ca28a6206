#pragma once

#include <QString>
#include <QStringList>

/**
 * @short What is known of the attachment being extracted, and the file
 * names it is written under.
 *
 * Data is written under a temporary name first (generateSaveToFileName());
 * once the attachment is complete, renameSavedAttachment() moves the pending
 * file to the attachment's own name. No existing file is ever overwritten:
 * a taken name gets a number between the stem and the extension of the
 * short file name (REPORT~1.PDF -> REPORT~11.PDF, REPORT~12.PDF, ...).
 *
 * Every name from the stream is reduced to a plain file name before use
 * (see plainFileName()), so nothing is written outside baseFolder().
 */
class AttachmentInfo
{
public:
    /** @p baseFolder is used as a prefix as given; it ends with a path delimiter. */
    explicit AttachmentInfo(const QString& baseFolder);
    virtual ~AttachmentInfo() = default;

    /** Forgets the names, the title and the pending file; the base folder stays. */
    virtual void clear();

    /**
     * Marks the pending file as holding the attachment's data in full
     * (true) or not yet (false). generateSaveToFileName() starts a file as
     * not complete; clear() forgets the mark.
     */
    void setPendingComplete(bool complete) { m_pendingComplete = complete; }
    /** The pending file holds an attachment's whole data. */
    bool pendingComplete() const { return m_pendingComplete; }

    /**
     * A path in the base folder for @p fileName that names no existing
     * file; it becomes saveToFileName() and is returned.
     */
    QString generateSaveToFileName(const QString& fileName);

    /**
     * Finishes the attachment whose file is pending: moves it to its long
     * file name, else its short file name, else its title + ".dat" (made
     * unique), then clears the record. Without a pending file nothing
     * happens and the names stay for the next attachment. A failed move
     * leaves the file under its temporary name.
     */
    void renameSavedAttachment();

    /**
     * The unique path for @p name in the base folder (the rule used by
     * generateSaveToFileName() and for final names); empty when @p name
     * holds no usable file name.
     */
    QString uniquePath(const QString& name) const;

    /**
     * @p name reduced to a plain file name: the part after the last "/" or
     * "\", with control characters replaced by "_". A result of "", "." or
     * ".." is no name and gives the empty string.
     */
    static QString plainFileName(const QString& name);

    /** Records a file created in the base folder, for writtenFiles(). */
    void noteWritten(const QString& path);
    /** Paths of the files created so far, under their current names. */
    const QStringList& writtenFiles() const { return m_writtenFiles; }

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& value) { m_fileName = value; }
    const QString& saveToFileName() const { return m_saveToFileName; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }
    const QString& longFileName() const { return m_longFileName; }
    void setLongFileName(const QString& value) { m_longFileName = value; }
    const QString& baseFolder() const { return m_baseFolder; }

private:
    QString m_fileName;
    QString m_saveToFileName;
    QString m_title;
    QString m_longFileName;
    QString m_baseFolder;
    QStringList m_writtenFiles;
    bool m_pendingComplete = false;
};
