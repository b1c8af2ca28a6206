#pragma once

#include <QDateTime>
#include <QString>

/**
 * @short The name proposed when a stored message is exported.
 *
 * The template (parameter ExpFileName) with "[Subject]" and "[Date]"
 * replaced in any letter case, and "[DateTime]" replaced only where it is
 * written exactly so, followed by the stored file's extension. An empty
 * template proposes the stored file name itself.
 */
namespace ExportName {

QString fileName(const QString& templ, const QString& subject, const QDateTime& received,
                 const QString& storedFileName);

} // namespace ExportName
