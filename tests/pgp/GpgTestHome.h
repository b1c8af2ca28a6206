#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/**
 * A throwaway GnuPG home for one test program.
 *
 * Sets GNUPGHOME (so neither the tests nor the code under test can reach
 * the user's own keyring), lets gpg take pass phrases from its options file
 * instead of a pinentry window, and ends the agent when it goes.
 */
class GpgTestHome
{
public:
    GpgTestHome();
    ~GpgTestHome();

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QString path() const { return m_dir.path(); }
    /** The gpg program found in PATH. */
    QString gpg() const { return m_gpg; }

    /** Generates the test key (ed25519/cv25519, no pass phrase) once. */
    bool generateKey(const QString& uid);
    /** Imports a key file (pass phrases are answered from the options file). */
    bool importKey(const QString& file);

    /** Encrypts @p plain to @p recipient, armoured or binary. */
    QByteArray encrypt(const QByteArray& plain, const QString& recipient, bool armour);

    /** Runs gpg with @p arguments and @p input; the standard output, or empty on failure. */
    QByteArray run(const QStringList& arguments, const QByteArray& input, bool* ok = nullptr);

private:
    QTemporaryDir m_dir;
    QString m_gpg;
    QString m_error;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

/** Points PATH at one folder while it lives, then puts the old value back. */
class ScopedPath
{
public:
    explicit ScopedPath(const QString& folder);
    ~ScopedPath();
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray m_old;
};
