#pragma once

#include <QString>
#include <QStringList>

/** Outcome of extractTnefFile(). */
struct TnefExtractionResult
{
    /** True when the whole stream was read without a fault. */
    bool ok = false;
    /** The parser's message on failure (e.g. "Invalid TNEF format"), else empty. */
    QString errorMessage;
    /**
     * Full paths of the files written, under their final names, in the
     * order they were written; on failure, those written before the fault
     * (they stay in the folder).
     */
    QStringList writtenFiles;
};

/**
 * Extracts the TNEF file @p tnefFile (a winmail.dat-style attachment) into
 * @p destinationFolder, which is created with its parents when missing (a
 * trailing "/" is optional). Attachments get their own names, the bodies
 * "Body.txt", "Body.html" and "RtfCompressed.dat"; nothing in the folder is
 * overwritten and nothing is written outside it. The folder is not emptied
 * first. Never throws.
 */
TnefExtractionResult extractTnefFile(const QString& tnefFile, const QString& destinationFolder);
