/*
 * Widget tests for AboutBox, the version dialog, together with the SystemInfo text and os-release
 * parsing that feed it and the build's version number. Each dialog is built from a version, a
 * system text, a SettingsScope over a throwaway folder layout, the mutable State, FakePrompts and
 * a removal callback. Clicking the scope button drives the settings switch through those objects.
 * The tests then check the caption, CNum, restartNeeded, visibility and the State. Controls are
 * found by object name, so those names are part of what is tested.
 */
#include "shell/DataFolders.h"
#include "shell/ProgramVersion.h"
#include "shell/Prompts.h"
#include "shell/SettingsScope.h"
#include "shell/SystemInfo.h"
#include "shell/ui/AboutBox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes a fixture file (content 'x' by default) after creating its parent folders; any write
// failure aborts the run.
void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(content);
}

} // namespace

// Registers SystemInfo with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(SystemInfo)

/** The version dialog: its texts, the system text and the scope button. */
class AboutBoxTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared counter for unique machine roots and os-release file names, so no two cases reuse a
    // path.
    int m_count = 0;

    // Lays out the initial, common and per-user folders under a fresh root; only whether each
    // settings file exists matters here, not its content.
    DataFolders machine(bool common, bool perUser)
    {
        const QString root = m_dir.filePath(QStringLiteral("m%1").arg(++m_count));
        touch(root + "/program/config/pomkari.ini");
        if (common)
            touch(root + "/common/pomkari.ini");
        if (perUser)
            touch(root + "/user/pomkari.ini");
        return DataFolders(root + "/user", root + "/common", root + "/program/config");
    }

    // Removal callback that deletes the folder recursively and returns whether that succeeded.
    static SettingsScope::RemoveFolder remover()
    {
        return [](const QString& path) { return QDir(path).removeRecursively(); };
    }

private slots:
    // The label shows all four version parts joined by dots; the large-parts row checks that
    // values up to 65535 are printed in full.
    void versionLabel_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("release");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("label");
        QTest::newRow("1.0.6.63") << 1 << 0 << 6 << 63 << "バージョン: 1.0.6.63";
        QTest::newRow("large parts") << 65535 << 12 << 0 << 65535 << "バージョン: 65535.12.0.65535";
    }

    void versionLabel()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, release);
        QFETCH(int, build);
        QFETCH(QString, label);
        const DataFolders folders = machine(false, false);
        const SettingsScope scope(folders, "/opt/pomkari/pomkari");
        SettingsScope::State state{folders.initialFolder(), QString(), true};
        FakePrompts prompts;
        // The dialog takes a four-part version and a system text, and both are expected to appear
        // unchanged.
        AboutBox box(
            {{major, minor, release, build}, "Debian GNU/Linux 12 (bookworm) / 12\nBuild 6.1"},
            scope, state, prompts, remover());
        box.show();
        QCOMPARE(box.findChild<QLabel*>("Label2")->text(), label);
        // The system text is shown verbatim, line break included.
        QCOMPARE(box.findChild<QLabel*>("stxWindowsVersion")->text(),
                 QString("Debian GNU/Linux 12 (bookworm) / 12\nBuild 6.1"));
    }

    void fixedTextsAndLayout()
    {
        const DataFolders folders = machine(false, false);
        const SettingsScope scope(folders, "/opt/pomkari/pomkari");
        SettingsScope::State state{folders.initialFolder(), QString(), true};
        FakePrompts prompts;
        // A default version is enough when only the fixed texts and layout are checked.
        AboutBox box({}, scope, state, prompts, remover());
        QCOMPARE(box.windowTitle(), QString("製品バージョン"));
        // The dialog size is pinned exactly, so any layout change will fail here.
        QCOMPARE(box.size(), QSize(378, 309));
        QCOMPARE(box.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
                 QString("本プログラムはE-Mailメーラー,\nOutlook365,"
                         "GPG4Winなど\nWindows環境に依存します。"));
        QVERIFY(!box.findChild<QLabel*>("ProgramIcon")->pixmap().isNull());
        QPushButton* ok = box.findChild<QPushButton*>("OKButton");
        // OK is the default button, and clicking it must accept the dialog.
        QVERIFY(ok->isDefault());
        box.show();
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void theBuildVersionIsTheProjectVersion()
    {
        // The one version number of the build, four parts.
        QCOMPARE(ProgramVersion::current().toString(), QString(POMKARI_PROJECT_VERSION));
    }

    /** Switching from individual to common settings and back again. */
    void scopeButtonCaptionFollowsTheSwitch()
    {
        // Starts from per-user settings with a common file present, so the button offers the
        // switch to common and CNum is 2.
        const DataFolders folders = machine(true, true);
        const SettingsScope scope(folders, "/opt/pomkari/pomkari");
        SettingsScope::State state{folders.perUserFolder(),
                                   folders.perUserFolder() + "/pomkari.ini", true};
        FakePrompts prompts;
        AboutBox box({}, scope, state, prompts, remover());
        box.show();
        QPushButton* button = box.findChild<QPushButton*>("Button1");
        QCOMPARE(button->text(), QString("共通設定にする"));
        QCOMPARE(box.CNum(), 2);

        // Yes: the current settings become the common ones; no restart.
        prompts.setNextAnswer(Prompts::Answer::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QString("個別設定にする"));
        QCOMPARE(box.CNum(), 1);
        QVERIFY(!box.restartNeeded());
        QVERIFY(box.isVisible());
        QCOMPARE(state.MyAppDataPath, folders.commonFolder());
        QVERIFY(!QFileInfo::exists(folders.perUserFolder()));

        // And back to individual settings, copied from the common ones.
        prompts.setNextAnswer(Prompts::Answer::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QString("共通設定にする"));
        QCOMPARE(state.MyAppDataPath, folders.perUserFolder());
    }

    // Answering No keeps the existing common settings, so the dialog reports that a restart is
    // needed, closes itself, clears common_ConfigFlg and shows the restart notice.
    void scopeSwitchToExistingCommonSettingsRestarts()
    {
        const DataFolders folders = machine(true, true);
        const SettingsScope scope(folders, "/opt/pomkari/pomkari");
        SettingsScope::State state{folders.perUserFolder(), QString(), true};
        FakePrompts prompts;
        AboutBox box({}, scope, state, prompts, remover());
        box.show();
        prompts.setNextAnswer(Prompts::Answer::No);
        QTest::mouseClick(box.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(box.restartNeeded());
        QVERIFY(!box.isVisible());
        QVERIFY(!state.common_ConfigFlg);
        QCOMPARE(prompts.texts("information"), QStringList{"プログラムを再起動します"});
    }

    // Cancel leaves the caption, the per-user folder and the data path as they were.
    void scopeQuestionClosedWithoutAnswerChangesNothing()
    {
        const DataFolders folders = machine(true, true);
        const SettingsScope scope(folders, "/opt/pomkari/pomkari");
        SettingsScope::State state{folders.perUserFolder(), QString(), true};
        FakePrompts prompts;
        AboutBox box({}, scope, state, prompts, remover());
        box.show();
        prompts.setNextAnswer(Prompts::Answer::Cancel);
        QPushButton* button = box.findChild<QPushButton*>("Button1");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QString("共通設定にする"));
        QVERIFY(QFileInfo::exists(folders.perUserFolder()));
        QCOMPARE(state.MyAppDataPath, folders.perUserFolder());
    }

    // A legacy system formats as the product name plus major.minor.build and ignores releaseText.
    // Otherwise the first line is the product plus ' / ' and the release text when there is one.
    // The second line is 'Build ' plus buildText, followed by '-' and the service-pack build when
    // that is set.
    void systemTextFormats_data()
    {
        QTest::addColumn<SystemInfo>("info");
        QTest::addColumn<QString>("text");
        SystemInfo legacy;
        legacy.legacy = true;
        legacy.productName = "Old System";
        legacy.majorVersion = 5;
        legacy.minorVersion = 1;
        legacy.buildNumber = 2600;
        legacy.releaseText = "ignored";
        QTest::newRow("legacy") << legacy << "Old System\nBuild 5.1.2600";

        SystemInfo sp;
        sp.productName = "System";
        sp.servicePack = "Service Pack 1";
        sp.releaseText = "Service Pack 1";
        sp.buildText = "6.1.7601";
        sp.servicePackBuild = "24545";
        QTest::newRow("service pack") << sp << "System / Service Pack 1\nBuild 6.1.7601-24545";

        SystemInfo release;
        release.productName = "Debian GNU/Linux 12 (bookworm)";
        release.releaseText = "12 (bookworm)";
        release.buildText = "6.1.0-18-amd64";
        QTest::newRow("release text")
            << release << "Debian GNU/Linux 12 (bookworm) / 12 (bookworm)\nBuild 6.1.0-18-amd64";

        SystemInfo bare;
        bare.productName = "Arch Linux";
        bare.buildText = "6.7.4-arch1-1";
        QTest::newRow("no release text") << bare << "Arch Linux\nBuild 6.7.4-arch1-1";
    }

    void systemTextFormats()
    {
        QFETCH(SystemInfo, info);
        QFETCH(QString, text);
        QCOMPARE(info.text(), text);
    }

    // fromSystem reads an os-release style file: PRETTY_NAME gives the product and VERSION the
    // release text. Quotes are removed, backslash escapes are resolved, and comments and blank
    // lines are skipped. An empty file falls back to the product 'Linux' with no release text.
    void osRelease_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("release");
        QTest::newRow("debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                              "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                              "VERSION=\"12 (bookworm)\"\n")
                                << "Debian GNU/Linux 12 (bookworm)"
                                << "12 (bookworm)";
        QTest::newRow("single quotes, comment, escapes")
            << QByteArray("# comment\n\nPRETTY_NAME='My OS'\nVERSION=\"2 \\\"beta\\\"\"\n")
            << "My OS"
            << "2 \"beta\"";
        QTest::newRow("unquoted, no version") << QByteArray("PRETTY_NAME=Arch\n") << "Arch"
                                              << "";
        QTest::newRow("empty file") << QByteArray() << "Linux"
                                    << "";
    }

    void osRelease()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, product);
        QFETCH(QString, release);
        const QString path = m_dir.filePath("os-release-" + QString::number(++m_count));
        touch(path, file);
        const SystemInfo info = SystemInfo::fromSystem(path);
        QCOMPARE(info.productName, product);
        QCOMPARE(info.releaseText, release);
        // buildText is not read from the file, so it must be non-empty for every fixture.
        QVERIFY(!info.buildText.isEmpty()); // the running kernel
        // servicePack stays empty for every os-release fixture.
        QVERIFY(info.servicePack.isEmpty());
    }
};

QTEST_MAIN(AboutBoxTest)
#include "tst_aboutbox.moc"
