#pragma once

#include <QString>

/**
 * Maps the characters that Japanese mail encodings cannot carry, or carry
 * under another code, to the ones they can: the em dash, overline,
 * parallel sign, full-width hyphen, tilde, cent, pound and not signs, and
 * four ideographs whose variants only Unicode has (U+20B9F among them,
 * written as a surrogate pair). Everything else, unpaired surrogates
 * included, is left as it is.
 */
QString NormalizeMailText(const QString& text);
