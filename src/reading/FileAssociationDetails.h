#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

/**
 * @short Type names and icons for the file types shown in a file list.
 *
 * Collects extensions in the order the list items are added (duplicates
 * allowed: every registration takes its own place), and fetches a type name
 * and an icon for each one, so the n-th registered extension has its name
 * and icon at index n. Only file types are looked up, never files on disk:
 * type names come from the MIME database, icons from the desktop's icon
 * theme with a generic fallback.
 */
class FileAssociationDetails
{
public:
    /** Longest type name kept. */
    static constexpr int MaxDescriptionLength = 80;

    /** Icons sized for a screen of @p dpi pixels per logical inch. */
    explicit FileAssociationDetails(int dpi = 96);

    /** 24 up to 120 dpi, 32 below 192 dpi, 48 from 192 dpi. */
    static int iconSizeForDpi(int dpi);
    QSize iconSize() const { return QSize(m_iconSize, m_iconSize); }

    /** Registers the extension of @p fileName (from its last dot), if any. */
    void AddFile(const QString& fileName);
    /** Registers @p extension in upper case unless it is empty or blank. */
    void AddExtension(const QString& extension);
    /** Forgets the registered extensions; names and icons stay until the next fetch. */
    void Clear();
    /** Rebuilds the type names and icons from the registered extensions. */
    void GetFileIconsAndDescriptions();

    const QStringList& extensions() const { return m_extensions; }
    const QStringList& descriptions() const { return m_descriptions; }
    const QList<QIcon>& images() const { return m_images; }

    /** The MIME type name (e.g. "application/pdf") for an extension such as ".PDF". */
    static QString mimeTypeNameForExtension(const QString& extension);

private:
    int m_iconSize;
    QStringList m_extensions;
    QStringList m_descriptions;
    QList<QIcon> m_images;
};
