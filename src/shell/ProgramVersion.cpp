/*
 * Fills the version from four build-time macros and formats it as four dot-separated numbers.
 */
#include "shell/ProgramVersion.h"

ProgramVersion ProgramVersion::current()
{
    return {POMKARI_VERSION_MAJOR, POMKARI_VERSION_MINOR, POMKARI_VERSION_RELEASE,
            POMKARI_VERSION_BUILD};
}

QString ProgramVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}
