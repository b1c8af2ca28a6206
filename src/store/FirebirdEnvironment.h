#pragma once

#include <QByteArray>
#include <QString>

/**
 * Prepares this process for the embedded Firebird engine.
 *
 * libfbclient finds its engine through the firebird.conf of its root folder
 * (Debian: /usr/lib/x86_64-linux-gnu/firebird/3.0, Providers
 * Remote,Engine12,Loopback), so a plain file path opens the store in our own
 * process. The engine keeps its lock files in FIREBIRD_LOCK, by default
 * /tmp/firebird, which the first user (or the system's server) owns; a second
 * user could then open no store at all. When FIREBIRD_LOCK is not set, it is
 * set here to a folder of the current user's own (see lockFolder()).
 *
 * Every process that opens the same store file embedded must use the same
 * lock folder, so the program, pomkari-cli and the gfix it starts all share
 * this one. Call before the first connection is made.
 */
void prepareEmbeddedEngine();

/** The lock folder prepareEmbeddedEngine() chooses when none is set:
 *  the temporary folder + "/pomkari-firebird-" + the user id. */
QString defaultEngineLockFolder();

/** The parameter block for attaching to a store through the client library
 *  as the program's user: version, user name and password. Further
 *  parameters may be appended to it. */
QByteArray storeAttachParameters();
