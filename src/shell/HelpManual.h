#pragma once

#include <QList>
#include <QString>

/**
 * @short The program's manual: its table of contents and keyword index.
 *
 * The manual is a set of HTML pages with a contents file beside them
 * ("contents.xml"): nested <section title= ref=> elements give the table
 * of contents, <keyword name= ref=> elements (anywhere below a section,
 * their ref relative to the manual's folder) the index. A new page is added
 * by writing it and naming it there.
 */
class HelpManual
{
public:
    struct Section
    {
        QString title;
        QString ref;
        QList<Section> children;
    };

    struct Keyword
    {
        QString name;
        QString ref;
    };

    /** Reads @p folder + "/contents.xml"; @p folder may be a resource path. */
    explicit HelpManual(const QString& folder = QStringLiteral(":/help"));

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    QString folder() const { return m_folder; }
    QString title() const { return m_title; }
    /** The page the contents open on: the first section's. */
    QString startPage() const;
    const QList<Section>& sections() const { return m_sections; }
    /** Every keyword, sorted by name; a name may appear more than once. */
    const QList<Keyword>& keywords() const { return m_keywords; }

    /**
     * Keywords whose name contains @p text, without regard to letter case
     * or to full-width and half-width forms; every keyword for empty text.
     */
    QList<Keyword> findKeywords(const QString& text) const;

private:
    QString m_folder;
    QString m_title;
    QString m_error;
    QList<Section> m_sections;
    QList<Keyword> m_keywords;
};
