/*
 * Replaces characters in two passes. The first pass changes each UTF-16 unit listed in kUnits. The
 * second changes each code point listed in kCodePoints, and it looks up a high surrogate followed
 * by a low one as a single supplementary code point. Unpaired surrogates are copied unchanged.
 */
#include "sending/MECSUtils.h"

namespace {

struct Mapping
{
    char32_t from;
    char32_t to;
};

// Replaced unit by unit in the UTF-16 text.
constexpr Mapping kUnits[] = {
    {0x2014, 0x2015}, {0x203E, 0xFFE3}, {0x2225, 0x2016}, {0xFF0D, 0x2212},
    {0xFF5E, 0x301C}, {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC},
};

// Replaced code point by code point, surrogate pairs combined.
constexpr Mapping kCodePoints[] = {
    {0x525D, 0x5265},
    {0x5861, 0x586B},
    {0x9830, 0x982C},
    {0x20B9F, 0x53F1},
};

} // namespace

QString NormalizeMailText(const QString& text)
{
    QString units = text;
    for (QChar& c : units) {
        for (const Mapping& m : kUnits) {
            if (c.unicode() == m.from) {
                c = QChar(static_cast<char16_t>(m.to));
                break;
            }
        }
    }

    QString out;
    out.reserve(units.size());
    const qsizetype n = units.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = units[i];
        // A valid pair is combined, so the two units of 0x20B9F come out as the single unit
        // 0x53F1. fromUcs4 writes one or two units as needed, and ++i skips the low half.
        if (c.isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate()) {
            char32_t cp = QChar::surrogateToUcs4(c, units[i + 1]);
            for (const Mapping& m : kCodePoints) {
                if (cp == m.from) {
                    cp = m.to;
                    break;
                }
            }
            out += QString::fromUcs4(&cp, 1);
            ++i;
            continue;
        }
        QChar mapped = c;
        // A lone surrogate matches no entry and is copied as it is. Other units are looked up
        // directly, and the BMP entries here map to values that fit in one unit.
        if (!c.isSurrogate()) {
            for (const Mapping& m : kCodePoints) {
                if (c.unicode() == m.from) {
                    mapped = QChar(static_cast<char16_t>(m.to));
                    break;
                }
            }
        }
        out += mapped;
    }
    return out;
}
