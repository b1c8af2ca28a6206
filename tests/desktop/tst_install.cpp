/*
 * Installs the build into a temporary prefix with cmake and checks what arrives there. The
 * installed tree is compared with a fixed list, the desktop entry and metainfo are passed to
 * desktop-file-validate and appstreamcli, and the manual pages are checked for markers. The
 * installed program is then started in an isolated home and closed by SIGTERM. Finally a Debian
 * package is built with cpack, and its fields and contents are compared with the same list and
 * with the runtime packages named in scripts/bootstrap. initTestCase must succeed first, since
 * every other case reads the tree under m_prefix.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// Exit code and merged output of one finished run.
struct Run
{
    // -1 means the process crashed or never ran; run() returns -2 when the time ran out.
    int code = -1;
    QString out;
};

Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // On a timeout the process is killed and waited for, so that QProcess is not destroyed while
    // the child still runs; -2 tells a hang apart from a crash.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-2, QString::fromUtf8(p.readAll())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

/** Every file and link below @p root, relative, sorted. */
QStringList tree(const QString& root)
{
    QStringList files;
    // System and Hidden also list FIFOs, sockets, device files and dot files, so any stray
    // installed file breaks the comparison; directories are not listed, so empty ones go
    // unnoticed.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorted so the result does not depend on iteration order and can be compared with the sorted
    // kInstalled.
    files.sort();
    return files;
}

/** The runtime=( ... ) package list of scripts/bootstrap. */
QStringList runtimePackages()
{
    QFile f(POMKARI_SOURCE_DIR "/scripts/bootstrap");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // The leading newline makes runtime= match only at the start of a line; the capture stops at
    // the first ')', and a missing list gives an empty capture and so an empty result.
    const auto m = QRegularExpression(QStringLiteral("\\nruntime=\\(([^)]*)\\)")).match(text);
    QString list = m.captured(1);
    // Comments go before the split: "libfoo # for x\n libbar" becomes libfoo and libbar.
    list.remove(QRegularExpression(QStringLiteral("#[^\\n]*")));
    return list.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Kept in sorted order, because both tree() and the package listing are sorted before being
// compared with it.
const QStringList kInstalled = {
    "bin/pomkari",
    "bin/pomkari-cli",
    "lib/pomkari/Pomkari.jpg",
    "lib/pomkari/pomkari",
    "lib/pomkari/pomkari-cli",
    "share/applications/com.orvintel.Pomkari.desktop",
    "share/icons/hicolor/128x128/apps/com.orvintel.Pomkari.png",
    "share/icons/hicolor/256x256/apps/com.orvintel.Pomkari.png",
    "share/icons/hicolor/48x48/apps/com.orvintel.Pomkari.png",
    "share/icons/hicolor/scalable/apps/com.orvintel.Pomkari.svg",
    "share/man/man1/pomkari-cli.1",
    "share/man/man1/pomkari.1",
    "share/metainfo/com.orvintel.Pomkari.metainfo.xml",
};

} // namespace

/** What `cmake --install` and `cpack -G DEB` deliver, checked by the desktop's own tools. */
class InstallTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_prefix;

private slots:
    void initTestCase()
    {
        // The prefix lives inside the temporary directory and is removed with it.
        m_prefix = m_dir.filePath("prefix");
        const Run r = run("cmake", {"--install", POMKARI_BUILD_DIR, "--prefix", m_prefix});
        QVERIFY2(r.code == 0, qPrintable(r.out));
    }

    void installedFileList()
    {
        QCOMPARE(tree(m_prefix), kInstalled);
        // symLinkTarget returns an absolute path, so the link must point at the copy under
        // lib/pomkari.
        QCOMPARE(QFileInfo(m_prefix + "/bin/pomkari-cli").symLinkTarget(),
                 QFileInfo(m_prefix + "/lib/pomkari/pomkari-cli").absoluteFilePath());
        QVERIFY(QFileInfo(m_prefix + "/bin/pomkari").isExecutable());
    }

    void desktopFileIsValid()
    {
        const QString file = m_prefix + "/share/applications/com.orvintel.Pomkari.desktop";
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/bootstrap installs it)");
        const Run r = run("desktop-file-validate", {file});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        // A zero exit alone is not taken as success; any "error" in the output also fails.
        QVERIFY2(!r.out.contains("error"), qPrintable(r.out));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Leading and trailing newlines pin each key to a whole line, so "\nComment=" cannot match
        // "Comment[ja]=".
        QVERIFY(text.contains("\nMimeType=message/rfc822;application/vnd.ms-outlook;\n"));
        QVERIFY(text.contains("\nName[ja]="));
        QVERIFY(text.contains("\nComment[ja]="));
        QVERIFY(text.contains("\nComment="));
        QVERIFY(text.contains("\nExec=pomkari %F\n"));
        QVERIFY(text.contains("\nIcon=com.orvintel.Pomkari\n"));
    }

    void metainfoIsValid()
    {
        if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
            QSKIP("appstreamcli is not installed (scripts/bootstrap installs it)");
        const QString file = m_prefix + "/share/metainfo/com.orvintel.Pomkari.metainfo.xml";
        // --no-net keeps validation from reaching the network.
        const Run r = run("appstreamcli", {"validate", "--no-net", file});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("version=\"" POMKARI_PROJECT_VERSION "\""));
    }

    void manualPagesFormat()
    {
        for (const QString page : {"pomkari.1", "pomkari-cli.1"}) {
            QFile f(m_prefix + "/share/man/man1/" + page);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY(text.startsWith(".TH "));
            QVERIFY(text.contains(".SH EXIT STATUS"));
            // A leftover placeholder means the version was not substituted into the page.
            QVERIFY(!text.contains("@PROJECT_VERSION@"));
        }
    }

    /** The installed program starts on a first start, with a store of the user's own. */
    void installedProgramStarts()
    {
        const QString home = m_dir.filePath("home");
        const QString tmp = m_dir.filePath("tmp");
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(tmp));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // With XDG_CONFIG_HOME unset, settings go to HOME/.config; XDG_CONFIG_DIRS points at a
        // folder that is never created, so no system-wide settings are read.
        env.remove("XDG_CONFIG_HOME");
        env.insert("XDG_CONFIG_DIRS", m_dir.filePath("etc"));
        // A temporary folder of its own keeps its single-instance name
        // apart from other copies running at the same time.
        env.insert("TMPDIR", tmp);
        // Offscreen lets the program run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");

        const Run cli = run(m_prefix + "/bin/pomkari-cli", {"--help"}, env);
        QVERIFY2(cli.code == 0, qPrintable(cli.out));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(m_prefix + "/bin/pomkari", {});
        QVERIFY(program.waitForStarted());
        const QString data = home + "/.config/Orvintel/Pomkari";
        // The name includes the user id and sits under the private TMPDIR.
        const QString name = tmp + QStringLiteral("/Pomkari-%1-pomkari").arg(getuid());
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(name); }, 30000),
                 qPrintable(QString::fromUtf8(program.readAllStandardError())));
        QVERIFY(QFileInfo(data + "/Pomkari.fdb").size() > 0);
        // The window made its working folder; the start-up pause that
        // follows is over before a close by signal is looked for.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(data + "/mail_dat"); }, 30000));
        QTest::qWait(2500);
        // Checked before the signal, so the exit code that follows comes from the SIGTERM close
        // and not from an earlier exit.
        QCOMPARE(program.state(), QProcess::Running);

        ::kill(program.processId(), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        // Zero requires the program to catch SIGTERM and close normally.
        QCOMPARE(program.exitCode(), 0);
        // The close wrote the settings, naming the store the launcher made.
        QFile ini(data + "/pomkari.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("Pomkari.fdb"));
    }

    void debianPackage()
    {
        if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
            QSKIP("dpkg-deb is not installed");
        const QString out = m_dir.filePath("deb");
        const Run r = run(
            "cpack", {"-G", "DEB", "-B", out, "--config", POMKARI_BUILD_DIR "/CPackConfig.cmake"},
            QProcessEnvironment::systemEnvironment(), 240000);
        QVERIFY2(r.code == 0, qPrintable(r.out));
        const QStringList debs = QDir(out).entryList({"*.deb"});
        // Exactly one package, so debs.first() is the one built here.
        QCOMPARE(debs.size(), 1);
        const QString deb = out + "/" + debs.first();

        const Run fields =
            run("dpkg-deb", {"-f", deb, "Package", "Version", "Architecture", "Depends"});
        QCOMPARE(fields.code, 0);
        QVERIFY2(fields.out.contains("Package: pomkari\n"), qPrintable(fields.out));
        QVERIFY2(fields.out.contains("Version: " POMKARI_PROJECT_VERSION "\n"),
                 qPrintable(fields.out));
        // The expected architecture is fixed, so this case assumes an amd64 build.
        QVERIFY(fields.out.contains("Architecture: amd64\n"));
        const auto depends = QRegularExpression("Depends: ([^\n]*)").match(fields.out).captured(1);
        const QStringList packages = runtimePackages();
        // Both known names guard against a misread bootstrap list, which would otherwise only ever
        // be compared with an empty Depends.
        QVERIFY(packages.contains("libqt6widgets6"));
        QVERIFY(packages.contains("libfbclient2"));
        // Order matters: Depends must list the bootstrap packages in the same order.
        QCOMPARE(depends.split(", "), packages);

        const Run contents = run("dpkg-deb", {"-c", deb});
        QCOMPARE(contents.code, 0);
        QStringList files;
        for (const QString& line : contents.out.split('\n', Qt::SkipEmptyParts)) {
            // Directory lines are skipped; link lines start with 'l' and are kept.
            if (line.startsWith('d'))
                continue;
            // "perm owner size date time ./path[ -> target]"
            QString path = line.section(QRegularExpression("\\s+"), 5).section(" -> ", 0, 0);
            // Removing the six characters of "./usr/" makes the paths match the prefix-relative
            // kInstalled, assuming every file is under /usr.
            files << path.mid(QStringLiteral("./usr/").size());
        }
        files.sort();
        QCOMPARE(files, kInstalled);
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
