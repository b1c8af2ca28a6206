/*
 * Keeps the recent identification strings, newest first and at most MaxEntries, and cleans what
 * Enter submits before it goes to the top.
 */
#include "workbench/IdentificationHistory.h"

QStringList IdentificationHistory::initialEntries()
{
    return {QStringLiteral("【完了】"), QStringLiteral("【重要】"), QStringLiteral("【保護】"),
            QString()};
}

QString IdentificationHistory::cleaned(const QString& text)
{
    QString s = text.trimmed();
    // Example: " A_B ＿" becomes "AB".
    for (const QString& gone : {QStringLiteral("＿"), QStringLiteral("_"), QStringLiteral(" ")})
        s = s.trimmed().remove(gone);
    return s.trimmed();
}

void IdentificationHistory::putOnTop(const QString& text)
{
    // Example: [X, Y, Z] given Y becomes [Y, X, Y, Z], then the later Y is removed, leaving [Y, X,
    // Z].
    m_entries.insert(0, text);
    const int later = m_entries.indexOf(text, 1);
    if (later > 0)
        m_entries.removeAt(later);
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
}

QString IdentificationHistory::enter(const QString& text, int pickedIndex)
{
    const QString s = cleaned(text);
    if (s.isEmpty()) {
        if (pickedIndex >= 0 && pickedIndex < m_entries.size())
            m_entries.removeAt(pickedIndex);
        return s;
    }
    putOnTop(s);
    return m_entries.first();
}

void IdentificationHistory::leave(const QString& text)
{
    // Unlike enter, the text is not cleaned first.
    if (!text.isEmpty())
        putOnTop(text);
}
