/*
 * Reads the contents file once, when constructed, into a title, a nested section tree and a flat
 * keyword list sorted by Japanese collation. After that, the accessors only return this state. If
 * the file cannot be opened or parsed, the object holds an error message and no sections or
 * keywords. findKeywords() scans the sorted list with case and width folded on both sides.
 */
#include "shell/HelpManual.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

/** Folds what a user may type either way: letter case, full and half width. */
QString folded(const QString& text)
{
    // NFKC turns full-width letters and digits into their half-width forms before case folding, so
    // "ＡＢＣ" and "abc" both fold to "abc".
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

} // namespace

HelpManual::HelpManual(const QString& folder) : m_folder(folder)
{
    QFile file(folder + QStringLiteral("/contents.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("ヘルプの目次を読めません: ") + file.fileName();
        return;
    }
    QXmlStreamReader xml(&file);
    QList<Section*> open; // sections being read, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("manual")) {
                m_title = attrs.value(QLatin1String("title")).toString();
            } else if (xml.name() == QLatin1String("section")) {
                Section section{attrs.value(QLatin1String("title")).toString(),
                                attrs.value(QLatin1String("ref")).toString(),
                                {}};
                // A section goes under the innermost open section, or at top level when none is
                // open. Only that section's children list grows until its end tag pops it from the
                // stack.
                QList<Section>& siblings = open.isEmpty() ? m_sections : open.last()->children;
                siblings.append(section);
                open.append(&siblings.last());
            } else if (xml.name() == QLatin1String("keyword")) {
                // Keywords go into one flat list, whatever section encloses them.
                m_keywords.append({attrs.value(QLatin1String("name")).toString(),
                                   attrs.value(QLatin1String("ref")).toString()});
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("section")) {
            open.removeLast();
        }
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("ヘルプの目次が壊れています: %1 (%2 行)")
                      .arg(xml.errorString())
                      .arg(xml.lineNumber());
        // A parse error throws away everything read so far, so a half-read contents file shows
        // nothing.
        m_sections.clear();
        m_keywords.clear();
        return;
    }
    QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
    // The sort is stable, so keywords whose names collate equal keep their file order.
    std::stable_sort(m_keywords.begin(), m_keywords.end(),
                     [&collator](const Keyword& a, const Keyword& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
}

QString HelpManual::startPage() const
{
    return m_sections.isEmpty() ? QString() : m_sections.first().ref;
}

QList<HelpManual::Keyword> HelpManual::findKeywords(const QString& text) const
{
    // Text made only of spaces counts as empty, because it is trimmed before the check.
    const QString wanted = folded(text.trimmed());
    if (wanted.isEmpty())
        return m_keywords;
    QList<Keyword> found;
    for (const Keyword& k : m_keywords) {
        if (folded(k.name).contains(wanted))
            found.append(k);
    }
    return found;
}
