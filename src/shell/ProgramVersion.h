#pragma once

#include <QString>

/**
 * @short The program's version: major, minor, release and build.
 *
 * The numbers are fixed when the program is built, from the one version
 * number of the build description; Linux executables carry no version
 * resource to read them from.
 */
struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;

    /** The version this program was built as. */
    static ProgramVersion current();

    /** "major.minor.release.build". */
    QString toString() const;

    friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};
