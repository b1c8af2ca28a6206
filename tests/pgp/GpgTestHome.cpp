/*
 * Sets up and tears down a private GnuPG home for tests and runs gpg inside it. The constructor
 * records the old GNUPGHOME, points it at a fresh temporary folder and writes option files so that
 * gpg runs unattended; any failure leaves a message in m_error. Every gpg call goes through run(),
 * which also stores gpg's error output when a call fails. ScopedPath swaps PATH for its lifetime.
 */
#include "GpgTestHome.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

GpgTestHome::GpgTestHome() : m_dir(QStringLiteral("/tmp/pomkari-gpg-XXXXXX"))
{
    // Saved before any early return so that the destructor can restore the variable in every case.
    m_hadHome = qEnvironmentVariableIsSet("GNUPGHOME");
    m_oldHome = qgetenv("GNUPGHOME");
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Restricts the home to its owner; gpg warns about a home that others can reach.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("GNUPGHOME", QFile::encodeName(m_dir.path()));
    m_gpg = QStandardPaths::findExecutable(QStringLiteral("gpg"));
    if (m_gpg.isEmpty()) {
        m_error = QStringLiteral("gpg is not installed");
        return;
    }
    // The GMime test key has the pass phrase "no.secret"; gpg answers it from here.
    if (!writeFile(m_dir.filePath(QStringLiteral("gpg.conf")),
                   "batch\npinentry-mode loopback\npassphrase no.secret\ntrust-model always\n") ||
        !writeFile(m_dir.filePath(QStringLiteral("gpg-agent.conf")), "allow-loopback-pinentry\n"))
        m_error = QStringLiteral("cannot write the gpg options");
}

GpgTestHome::~GpgTestHome()
{
    // The agents are ended while GNUPGHOME still names the test home, so gpgconf reaches them and
    // not the user's own; restoring the variable first would change which agents it ends.
    if (m_dir.isValid()) {
        QProcess kill;
        kill.start(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")});
        kill.waitForFinished(5000);
    }
    if (m_hadHome)
        qputenv("GNUPGHOME", m_oldHome);
    else
        qunsetenv("GNUPGHOME");
}

// The input is written and the channel closed so that gpg sees the end of its input. Success needs
// a normal exit with code 0 within 30 s, and a program that fails to start counts as a failure. On
// failure the output is dropped and the standard error becomes the error string.
QByteArray GpgTestHome::run(const QStringList& arguments, const QByteArray& input, bool* ok)
{
    QProcess p;
    p.start(m_gpg, arguments);
    p.write(input);
    p.closeWriteChannel();
    const bool done =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!done)
        m_error = QString::fromUtf8(p.readAllStandardError());
    if (ok)
        *ok = done;
    return done ? p.readAllStandardOutput() : QByteArray();
}

bool GpgTestHome::generateKey(const QString& uid)
{
    bool ok = false;
    // The empty --passphrase leaves the key without a pass phrase; the key uses the default
    // algorithms and never expires.
    run({QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"), uid,
         QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never")},
        {}, &ok);
    return ok;
}

bool GpgTestHome::importKey(const QString& file)
{
    bool ok = false;
    run({QStringLiteral("--import"), file}, {}, &ok);
    return ok;
}

QByteArray GpgTestHome::encrypt(const QByteArray& plain, const QString& recipient, bool armour)
{
    QStringList args{QStringLiteral("--encrypt"), QStringLiteral("--recipient"), recipient};
    if (armour)
        args.prepend(QStringLiteral("--armor"));
    return run(args, plain);
}

ScopedPath::ScopedPath(const QString& folder) : m_old(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(folder));
}

ScopedPath::~ScopedPath()
{
    qputenv("PATH", m_old);
}
