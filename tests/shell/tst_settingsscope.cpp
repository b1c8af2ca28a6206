/*
 * Tests SettingsScope, which moves the settings file between a per-user folder and a shared common
 * folder and falls back to an initial folder under the program. Each test builds a throwaway
 * folder layout with machine() and passes a State (current folder, ini path, common flag) to
 * switchScope. It answers the scope question through FakePrompts and supplies the folder-removal
 * callback, so that removal failures can be simulated. The tests then check the questions asked,
 * the returned Outcome flags, the updated State and the file contents left behind.
 */
#include "shell/Prompts.h"
#include "shell/SettingsScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Executable path handed to SettingsScope; no file is created at this path.
const QString kExe = QStringLiteral("/opt/pomkari/pomkari");
// The exact question texts the prompts must receive; they are compared verbatim, so any change in
// SettingsScope's wording must be mirrored here.
const QString kIndividualQuestion =
    QStringLiteral("共通設定からコピーしますか？「No」のときは初期設定になります");
const QString kCommonQuestion = QStringLiteral(
    "現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります");

// Writes a fixture file after creating its parent folders, and aborts the whole run if the write
// fails, since every later check would be meaningless.
void touch(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(content);
}

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing file
// compares equal to an empty expectation.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsScope : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counter that gives each machine() call a fresh root (m1, m2, ...), so layouts from earlier
    // tests or data rows never overlap.
    int m_count = 0;
    // Folders of the most recent machine() call; tests read these after calling machine(), so
    // machine() must come first.
    QString m_user, m_common, m_initial;

    // A fresh machine: the initial folder holds "initial" settings; the
    // common and per-user folders exist as asked.
    DataFolders machine(bool common, bool perUser)
    {
        const QString root = m_dir.filePath(QStringLiteral("m%1").arg(++m_count));
        m_user = root + QStringLiteral("/user");
        m_common = root + QStringLiteral("/common");
        m_initial = root + QStringLiteral("/program/config");
        // The initial folder always gets a settings file; the distinct contents 'initial',
        // 'common' and 'user' let tests tell which file was copied where.
        touch(m_initial + QStringLiteral("/pomkari.ini"), "initial");
        if (common)
            touch(m_common + QStringLiteral("/pomkari.ini"), "common");
        if (perUser)
            touch(m_user + QStringLiteral("/pomkari.ini"), "user");
        return DataFolders(m_user, m_common, m_initial);
    }

    // Removal callback that really deletes the folder recursively and, when given a flag, records
    // that it was called.
    static SettingsScope::RemoveFolder remover(bool* called = nullptr)
    {
        return [called](const QString& path) {
            if (called)
                *called = true;
            return QDir(path).removeRecursively();
        };
    }

private slots:
    void captions();
    void toIndividual_data();
    void toIndividual();
    void toIndividualFromEmptySource();
    void toCommon_data();
    void toCommon();
    void toCommonRemovalFails();
};

// The folder layout alone decides CNum and the caption: with only a common file CNum is 1, and
// with a per-user file CNum is 2 and the caption differs.
void TestSettingsScope::captions()
{
    const SettingsScope none(machine(true, false), kExe);
    QCOMPARE(none.CNum(), 1);
    QCOMPARE(none.buttonCaption(), QStringLiteral("個別設定にする"));
    const SettingsScope own(machine(false, true), kExe);
    QCOMPARE(own.CNum(), 2);
    QCOMPARE(own.buttonCaption(), QStringLiteral("共通設定にする"));
}

// Switching from shared to per-user settings: an answer of -1 means no question is expected, and
// an empty copied value means the switch is abandoned.
void TestSettingsScope::toIndividual_data()
{
    QTest::addColumn<bool>("common");
    QTest::addColumn<int>("answer");        // -1: no question expected
    QTest::addColumn<QByteArray>("copied"); // empty: nothing changes
    QTest::newRow("common exists, Yes")
        << true << int(Prompts::Answer::Yes) << QByteArray("common");
    QTest::newRow("common exists, No") << true << int(Prompts::Answer::No) << QByteArray("initial");
    QTest::newRow("common exists, closed") << true << int(Prompts::Answer::Cancel) << QByteArray();
    // Without a common folder no question is asked, and the initial file is copied.
    QTest::newRow("no common folder") << false << -1 << QByteArray("initial");
}

void TestSettingsScope::toIndividual()
{
    QFETCH(bool, common);
    QFETCH(int, answer);
    QFETCH(QByteArray, copied);
    const SettingsScope scope(machine(common, false), kExe);
    // The starting State points at the common folder when one exists, otherwise at the initial
    // folder, with the common flag set.
    SettingsScope::State state{common ? m_common : m_initial,
                               (common ? m_common : m_initial) + QStringLiteral("/pomkari.ini"),
                               true};
    const SettingsScope::State before = state;
    FakePrompts prompts;
    if (answer >= 0)
        prompts.setNextAnswer(Prompts::Answer(answer));

    const SettingsScope::Outcome out = scope.switchScope(state, prompts, remover());

    QCOMPARE(prompts.texts(QStringLiteral("confirm")),
             answer >= 0 ? QStringList{kIndividualQuestion} : QStringList{});
    // In every row, switching to individual settings never asks for a restart and leaves
    // common_ConfigFlg set.
    QVERIFY(!out.restart);
    QVERIFY(state.common_ConfigFlg);
    // Cancel path: nothing moves, and no per-user folder is created.
    if (copied.isEmpty()) {
        QVERIFY(!out.refreshCaption);
        QCOMPARE(state.MyAppDataPath, before.MyAppDataPath);
        QVERIFY(!QFileInfo::exists(m_user));
        return;
    }
    QVERIFY(out.refreshCaption);
    QCOMPARE(state.MyAppDataPath, m_user);
    QCOMPARE(state.IniFilePath, m_user + QStringLiteral("/pomkari.ini"));
    QCOMPARE(readAll(m_user + QStringLiteral("/pomkari.ini")), copied);
    // scope is const and was built before the per-user file existed, yet CNum now gives 2, so it
    // follows the current per-user file.
    QCOMPARE(scope.CNum(), 2);
}

// With no settings file anywhere, the switch still reports a caption change but keeps the initial
// folder as the data path and leaves no per-user folder behind.
void TestSettingsScope::toIndividualFromEmptySource()
{
    const DataFolders folders = machine(false, false);
    QFile::remove(m_initial + QStringLiteral("/pomkari.ini"));
    const SettingsScope scope(folders, kExe);
    SettingsScope::State state{m_initial, m_initial + QStringLiteral("/pomkari.ini"), true};
    FakePrompts prompts;
    const SettingsScope::Outcome out = scope.switchScope(state, prompts, remover());
    QVERIFY(out.refreshCaption);
    QCOMPARE(state.MyAppDataPath, m_initial);
    // No empty per-user folder is left for the next start to find.
    QVERIFY(!QFileInfo::exists(m_user));
}

// Switching from per-user to common settings: Yes overwrites the common file with this user's
// file; No keeps the existing common file but needs a restart; Cancel changes nothing; with no
// common folder the State falls back to the initial folder without a question.
void TestSettingsScope::toCommon_data()
{
    QTest::addColumn<bool>("common");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QByteArray>("commonAfter");
    QTest::newRow("Yes copies this user's settings over")
        << true << int(Prompts::Answer::Yes) << false << QByteArray("user");
    QTest::newRow("No keeps the common settings and restarts")
        << true << int(Prompts::Answer::No) << true << QByteArray("common");
    QTest::newRow("closed changes nothing")
        << true << int(Prompts::Answer::Cancel) << false << QByteArray("common");
    QTest::newRow("no common folder: back to the initial folder")
        << false << -1 << false << QByteArray();
}

void TestSettingsScope::toCommon()
{
    QFETCH(bool, common);
    QFETCH(int, answer);
    QFETCH(bool, restart);
    QFETCH(QByteArray, commonAfter);
    const SettingsScope scope(machine(common, true), kExe);
    SettingsScope::State state{m_user, m_user + QStringLiteral("/pomkari.ini"), true};
    FakePrompts prompts;
    if (answer >= 0)
        prompts.setNextAnswer(Prompts::Answer(answer));
    bool removed = false;

    const SettingsScope::Outcome out = scope.switchScope(state, prompts, remover(&removed));

    QCOMPARE(prompts.texts(QStringLiteral("confirm")),
             answer >= 0 ? QStringList{kCommonQuestion} : QStringList{});
    if (common)
        QCOMPARE(readAll(m_common + QStringLiteral("/pomkari.ini")), commonAfter);
    // On Cancel the remover must not be called, and the per-user folder must survive.
    if (answer == int(Prompts::Answer::Cancel)) {
        QVERIFY(!out.refreshCaption);
        QVERIFY(!removed);
        QCOMPARE(state.MyAppDataPath, m_user);
        QVERIFY(QFileInfo::exists(m_user));
        return;
    }
    QVERIFY(out.refreshCaption);
    // Every outcome other than Cancel deletes the per-user folder.
    QVERIFY(!QFileInfo::exists(m_user));
    const QString folder = common ? m_common : m_initial;
    QCOMPARE(state.MyAppDataPath, folder);
    QCOMPARE(state.IniFilePath, folder + QStringLiteral("/pomkari.ini"));
    QCOMPARE(out.restart, restart);
    // common_ConfigFlg is cleared exactly when a restart is required, and only in that case is the
    // restart notice shown.
    QCOMPARE(state.common_ConfigFlg, !restart);
    QCOMPARE(prompts.texts(QStringLiteral("information")),
             restart ? QStringList{QStringLiteral("プログラムを再起動します")} : QStringList{});
}

// When folder removal fails after a No answer, the State keeps the per-user paths and the cleared
// flag, yet the restart is still requested.
void TestSettingsScope::toCommonRemovalFails()
{
    const SettingsScope scope(machine(true, true), kExe);
    SettingsScope::State state{m_user, m_user + QStringLiteral("/pomkari.ini"), true};
    FakePrompts prompts;
    prompts.setNextAnswer(Prompts::Answer::No);
    const SettingsScope::Outcome out =
        scope.switchScope(state, prompts, [](const QString&) { return false; });
    QCOMPARE(state.MyAppDataPath, m_user);
    QVERIFY(!state.common_ConfigFlg);
    QVERIFY(out.restart); // the restart still happens without saving
}

QTEST_GUILESS_MAIN(TestSettingsScope)
#include "tst_settingsscope.moc"
