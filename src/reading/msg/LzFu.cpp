/*
 * Decodes and encodes the compressed RTF stream. decompress checks the 16-byte header against the
 * stream, then replays control bytes whose eight bits, lowest first, each choose between a literal
 * byte and a two-byte back reference into a 4096-byte ring preloaded with an RTF prefix; the
 * output may never exceed the announced raw size. compress mirrors that with a greedy
 * longest-match search over the same ring and ends with the marker that decompress stops at. Both
 * compute crc32 over the body after the header.
 */
#include "reading/msg/LzFu.h"

#include <QtEndian>

#include <array>

namespace {

constexpr quint32 KindCompressed = 0x75465a4c;   // "LZFu"
constexpr quint32 KindUncompressed = 0x414c454d; // "MELA"
// Reference offsets are 12 bits wide, so they address exactly these 4096 ring bytes.
constexpr int RingSize = 4096;

// Both coders copy these bytes to the start of the ring, so a reference can point into them before
// any output exists.
const char Prefix[] = "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}"
                      "{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans Serif"
                      "SymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0"
                      "\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr int PrefixSize = sizeof(Prefix) - 1;
static_assert(PrefixSize == 207, "the ring starts with 207 bytes of RTF");

// Built once on first use; each entry is the result of eight shift-and-xor steps on one byte
// value.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

quint32 LzFu::crc32(const char* data, qsizetype size)
{
    const auto& table = crcTable();
    quint32 crc = 0;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

QByteArray LzFu::decompress(const QByteArray& stream, QString* error)
{
    // The header is four little-endian 32-bit words: compressed size, raw size, kind and CRC.
    if (stream.size() < 16) {
        setError(error, QStringLiteral("compressed RTF shorter than its header"));
        return {};
    }
    const char* p = stream.constData();
    const quint32 compSize = le32(p);
    const quint32 rawSize = le32(p + 4);
    const quint32 kind = le32(p + 8);
    const quint32 crc = le32(p + 12);
    // compSize counts the 12 header bytes after itself.
    if (compSize < 12 || qint64(compSize) + 4 > stream.size()) {
        setError(error, QStringLiteral("compressed RTF size does not fit the stream"));
        return {};
    }
    // Checked before out.reserve, so no header can make the reservation larger than MaxRawSize.
    if (rawSize > quint32(MaxRawSize)) {
        setError(error, QStringLiteral("compressed RTF too large"));
        return {};
    }
    const char* data = p + 16;
    const qsizetype dataSize = qsizetype(compSize) - 12;
    // The stored form skips the CRC and is cut to the smaller of the body size and the raw size.
    if (kind == KindUncompressed)
        return QByteArray(data, std::min<qsizetype>(dataSize, rawSize));
    if (kind != KindCompressed) {
        setError(error, QStringLiteral("unknown compressed RTF kind"));
        return {};
    }
    // The CRC covers only the body after the 16-byte header, as compress writes it.
    if (crc32(data, dataSize) != crc) {
        setError(error, QStringLiteral("compressed RTF CRC mismatch"));
        return {};
    }

    char ring[RingSize];
    // The ring is spaces with the prefix over its first 207 bytes, and writing resumes right after
    // the prefix.
    std::fill(ring, ring + RingSize, ' ');
    std::copy(Prefix, Prefix + PrefixSize, ring);
    int writePos = PrefixSize;

    QByteArray out;
    out.reserve(qsizetype(rawSize));
    qsizetype in = 0;
    // Each control byte governs up to eight items after it; if the body ends partway, its
    // remaining bits are ignored.
    while (in < dataSize) {
        const quint8 control = quint8(data[in++]);
        for (int bit = 0; bit < 8; ++bit) {
            if (in >= dataSize)
                break;
            // A clear bit means one literal byte, which goes to both the output and the ring.
            if (!(control & (1 << bit))) {
                const char c = data[in++];
                if (out.size() >= qsizetype(rawSize)) {
                    setError(error, QStringLiteral("compressed RTF longer than announced"));
                    return {};
                }
                out.append(c);
                ring[writePos] = c;
                writePos = (writePos + 1) % RingSize;
                continue;
            }
            if (in + 2 > dataSize) {
                setError(error, QStringLiteral("compressed RTF ends inside a reference"));
                return {};
            }
            // The reference is big-endian, with the ring offset in its top 12 bits and the length
            // minus 2 in its low 4. For example, bytes 0x12 0x34 give 0x1234: offset 0x123 = 291
            // and length 4 + 2 = 6.
            const int ref = (quint8(data[in]) << 8) | quint8(data[in + 1]);
            in += 2;
            int offset = ref >> 4;
            const int length = (ref & 0x0F) + 2;
            // A reference to the current write position ends the stream, and the output is
            // returned at once.
            if (offset == writePos)
                return out; // the end marker
            if (out.size() + length > qsizetype(rawSize)) {
                setError(error, QStringLiteral("compressed RTF longer than announced"));
                return {};
            }
            // Bytes are copied one at a time, each written back before the next is read, so a run
            // may overlap its own output: an offset one behind writePos repeats the last byte
            // length times.
            for (int k = 0; k < length; ++k) {
                const char c = ring[offset];
                offset = (offset + 1) % RingSize;
                out.append(c);
                ring[writePos] = c;
                writePos = (writePos + 1) % RingSize;
            }
        }
    }
    // Writers that omit the end marker are accepted when the size matches.
    if (out.size() != qsizetype(rawSize)) {
        setError(error, QStringLiteral("compressed RTF ends early"));
        return {};
    }
    return out;
}

// Greedy coder: for each input position it emits either the longest ring match of 2 to 17 bytes or
// a literal, grouping eight items under each control byte.
QByteArray LzFu::compress(const QByteArray& rtf)
{
    // A simple greedy coder: good enough for test items, and it exercises
    // every path of the decoder (literals, references, the end marker).
    char ring[RingSize];
    std::fill(ring, ring + RingSize, ' ');
    std::copy(Prefix, Prefix + PrefixSize, ring);
    int writePos = PrefixSize;

    // The body collects control bytes and their items; the header goes in front only at the end,
    // once the size and CRC are known.
    QByteArray body;
    qsizetype pos = 0;
    bool done = false;
    while (!done) {
        // A placeholder control byte is appended and patched once its items are written, up to
        // eight of them or fewer at the end.
        const qsizetype controlAt = body.size();
        body.append('\0');
        quint8 control = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // When the input runs out, the next item slot becomes the end marker: a reference with
            // offset writePos and length field 0. For empty input that is bit 0 of the first
            // control byte, giving a 3-byte body.
            if (pos >= rtf.size()) {
                control |= quint8(1 << bit);
                const int ref = writePos << 4;
                body.append(char(ref >> 8));
                body.append(char(ref & 0xFF));
                done = true;
                break;
            }
            int bestLen = 0;
            int bestOff = 0;
            // A reference covers 2 to 17 bytes, so a match is capped at 17 or at the input left.
            const int maxLen = int(std::min<qsizetype>(17, rtf.size() - pos));
            // Every ring offset is tried and the first longest match is kept, so each position can
            // cost up to 4096 × 17 comparisons.
            for (int off = 0; off < RingSize && maxLen >= 2; ++off) {
                // An offset equal to writePos would decode as the end marker, so it is never used
                // for data.
                if (off == writePos)
                    continue;
                int len = 0;
                // Compare against the ring as it will be while the run is copied.
                while (len < maxLen) {
                    const int at = (off + len) % RingSize;
                    // Ring positions less than len bytes past writePos will already hold earlier
                    // bytes of this run when the decoder reads them, so they are compared with the
                    // input instead of the current ring.
                    const bool overwritten = ((at - writePos + RingSize) % RingSize) < len;
                    const char c =
                        overwritten ? rtf[pos + ((at - writePos + RingSize) % RingSize)] : ring[at];
                    if (c != rtf[pos + len])
                        break;
                    ++len;
                }
                if (len > bestLen) {
                    bestLen = len;
                    bestOff = off;
                }
            }
            // A reference takes two bytes, so a match shorter than 2 is sent as a literal.
            if (bestLen >= 2) {
                control |= quint8(1 << bit);
                const int ref = (bestOff << 4) | (bestLen - 2);
                body.append(char(ref >> 8));
                body.append(char(ref & 0xFF));
                for (int k = 0; k < bestLen; ++k) {
                    ring[writePos] = rtf[pos++];
                    writePos = (writePos + 1) % RingSize;
                }
            } else {
                body.append(rtf[pos]);
                ring[writePos] = rtf[pos++];
                writePos = (writePos + 1) % RingSize;
            }
        }
        body[controlAt] = char(control);
    }
    QByteArray out(16, '\0');
    // The compressed size counts the body plus the 12 header bytes after the size word, as
    // decompress expects.
    qToLittleEndian<quint32>(quint32(body.size() + 12), out.data());
    qToLittleEndian<quint32>(quint32(rtf.size()), out.data() + 4);
    qToLittleEndian<quint32>(KindCompressed, out.data() + 8);
    qToLittleEndian<quint32>(crc32(body.constData(), body.size()), out.data() + 12);
    return out + body;
}
