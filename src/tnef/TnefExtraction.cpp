/*
 * Wraps TnefAttachmentParser for callers that want a result value instead of exceptions. It opens
 * the source, makes sure the folder exists and ends in '/', runs the parse, and collects the
 * outcome.
 */
#include "tnef/TnefExtraction.h"

#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefException.h"

#include <QDir>
#include <QFile>

TnefExtractionResult extractTnefFile(const QString& tnefFile, const QString& destinationFolder)
{
    TnefExtractionResult result;
    QFile source(tnefFile);
    if (!source.open(QIODevice::ReadOnly)) {
        result.errorMessage = source.errorString();
        return result;
    }
    QString folder = destinationFolder;
    // The parser expects the folder with a trailing delimiter.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        result.errorMessage = QStringLiteral("Cannot create folder \"%1\"").arg(folder);
        return result;
    }
    TnefAttachmentParser parser;
    try {
        parser.parse(&source, folder);
        result.ok = true;
    } catch (const TnefException& e) {
        result.errorMessage = e.message();
    } catch (const std::bad_alloc&) {
        result.errorMessage = QStringLiteral("Out of memory");
    }
    // Taken on failure too, so files left behind by a failed parse are still reported.
    result.writtenFiles = parser.writtenFiles();
    return result;
}
