#pragma once

#include <QByteArray>
#include <QString>

/**
 * The compressed RTF of Outlook items: a 16-byte header (compressed size,
 * raw size, kind, CRC) followed by LZ77 runs against a 4 KiB ring that
 * starts with a fixed RTF prefix; or the same header with kind "MELA" and
 * the RTF stored as it is.
 */
namespace LzFu {

/** Largest raw size accepted; a header asking for more is refused. */
constexpr int MaxRawSize = 64 * 1024 * 1024;

/** CRC-32 as the compressed RTF uses it: reflected 0xEDB88320, start 0, no final xor. */
quint32 crc32(const char* data, qsizetype size);

/**
 * Decompresses @p stream. Returns the RTF; on a damaged stream returns an
 * empty array and sets @p error (wrong kind, CRC mismatch, sizes that do
 * not fit, a run past the end).
 */
QByteArray decompress(const QByteArray& stream, QString* error = nullptr);

/** Compresses @p rtf (used to make test items); always valid LZFu output. */
QByteArray compress(const QByteArray& rtf);

} // namespace LzFu
