#pragma once

#include <QString>
#include <QStringList>

/**
 * @short The identification strings offered for backup names, most recent
 * first, at most 20.
 */
class IdentificationHistory
{
public:
    static constexpr int MaxEntries = 20;

    /** The entries of a first start. */
    static QStringList initialEntries();

    /** The warning shown while the text holds "安全". */
    static QString safetyWarning() { return QStringLiteral("安全は使いません"); }
    static bool needsSafetyWarning(const QString& text)
    {
        return text.contains(QStringLiteral("安全"));
    }

    explicit IdentificationHistory(QStringList entries = initialEntries())
        : m_entries(std::move(entries))
    {
    }

    const QStringList& entries() const { return m_entries; }

    /**
     * Enter or double click: the text trimmed, without "＿", "_" and blanks.
     * An empty result deletes the entry at @p pickedIndex (when there is
     * one); otherwise it goes to the top. Returns the box's new text.
     */
    QString enter(const QString& text, int pickedIndex);

    /** Leaving the box: a non-empty text goes to the top as typed. */
    void leave(const QString& text);

    /** The text Enter keeps of @p text. */
    static QString cleaned(const QString& text);

private:
    void putOnTop(const QString& text);

    QStringList m_entries;
};
