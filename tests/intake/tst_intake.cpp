/*
 * Tests how the main window takes in message files, through the open-file action and through drops
 * on the upper panel, and how it saves what it read. Before each test, init builds a fresh
 * FrmPomkari with RecordingPrompts, wires it, looks up IntakeCommands and records the message ID
 * on screen each time DBUpdate is triggered. cleanup destroys the window and removes the input and
 * output folders. Each test queues dialog file names and question answers on the prompts, triggers
 * an action or a drop, then compares the recorded questions, stored IDs, information texts and
 * window state. One test runs against a real store made by StoreCreator. main prepares the
 * embedded engine's lock folder and shuts the engine down after the run.
 */
#include "app/Wiring.h"
#include "reading/ui/IntakeCommands.h"
#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "store/DmLdb.h"
#include "store/StoreCreator.h"
#include "store/ui/StoreCommands.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <ibase.h>

namespace {

using Answer = Prompts::Answer;

// Exact text of the single question asked at the start of a multi-message intake. Yes selects
// batch mode and No selects a confirmation question per message. It is compared verbatim,
// including the \r\n line breaks.
const QString kBatch = QStringLiteral(
    "メールデータを確認せずに一括処理しますか? \r\n[はい]:一括処理\r\n[いいえ]：確認処理");
// Information text expected once for each chosen file that is not a message; openDialogSequences
// counts it.
const QString kNotMail = QStringLiteral("メールファイルではありません");

// Per-message confirmation question. In the expectations, remaining counts down over the chosen
// list: for a, b, c it is 3, 2, 1; for a, note.txt, b it is 3 for a and 1 for b.
QString storeQuestion(int remaining, const QString& name)
{
    return QStringLiteral("【ファイル名】<%1>\r\n%2\r\nこのメールデータをDB登録しますか?")
        .arg(remaining)
        .arg(name);
}

/** A small Internet message whose message ID is "<name@example.jp>". */
QByteArray message(const QString& name, const QByteArray& body = "Hello.\r\n")
{
    // Lines end in CRLF. With an empty name no Message-ID header is written, which is how the noid
    // cases get a message without an ID.
    QByteArray m;
    if (!name.isEmpty())
        m += "Message-ID: <" + name.toUtf8() + "@example.jp>\r\n";
    m += "Date: Tue, 03 Mar 2026 10:20:30 +0900\r\n";
    m += "From: Taro <taro@example.jp>\r\n";
    m += "To: Hanako <hanako@example.jp>\r\n";
    m += "Subject: about " + name.toUtf8() + "\r\n";
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n";
    return m + body;
}

QString idOf(const QString& name)
{
    return QStringLiteral("<%1@example.jp>").arg(name);
}

/** Questions come with the message ID that was on screen when they were asked. */
class RecordingPrompts : public FakePrompts
{
public:
    // Set only after the window is built; while it is null the recorded screen part is empty.
    FrmPomkari* window = nullptr;
    QStringList questionsWithScreen;

    Answer confirm(const QString& text, bool defaultYes) override
    {
        questionsWithScreen << text + QStringLiteral(" @") +
                                   (window ? window->edit(1)->text() : QString());
        // The answer still comes from the queue in FakePrompts; per the test data, a Cancel answer
        // acts as No.
        return FakePrompts::confirm(text, defaultYes);
    }
};

} // namespace

/** Messages coming in by the open dialog and by drops, and saving them. */
class IntakeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reset by assignment in init rather than replaced, so it is the same object that each new
    // window is given.
    RecordingPrompts m_prompts;
    // Destroyed in cleanup and rebuilt in init; endToEndWithARealStore rebuilds it with its own
    // options.
    std::unique_ptr<FrmPomkari> m_window;
    // Looked up by object name after Wiring runs; the test does not own it.
    IntakeCommands* m_intake = nullptr;
    /** Message IDs on screen each time DBUpdate ran. */
    QStringList m_stored;

    // Input files live under "in/", which cleanup removes. This keeps them apart from the
    // "data/mail_dat" working folder, where the intake places its copies.
    QString filePath(const QString& name) const
    {
        return m_dir.filePath(QStringLiteral("in/") + name);
    }
    // Working folder checked for the intake's copies; it is not removed between tests.
    QString mailDat() const { return m_dir.filePath(QStringLiteral("data/mail_dat")); }

    // Returns an empty string if the file cannot be opened or is written short; otherwise it
    // returns the path actually written.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(filePath(name)).absolutePath());
        QFile f(filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            return {};
        return f.fileName();
    }

    /** Message files for the names given; names without a dot get ".eml". */
    QStringList files(const QStringList& names)
    {
        QStringList out;
        for (const QString& n : names) {
            const QString file = n.contains('.') ? n : n + ".eml";
            out << writeFile(file, message(QFileInfo(file).completeBaseName()));
        }
        return out;
    }

    QAction* action(const char* name) const { return m_window->action(QString::fromLatin1(name)); }

    /** Drops @p data on the upper panel as a copy and waits for the intake. */
    bool drop(QMimeData* data)
    {
        // The drop events only borrow the mime data, so it is deleted when this returns, whatever
        // the outcome.
        std::unique_ptr<QMimeData> owner(data);
        m_window->show();
        QWidget* panel = m_window->findChild<QWidget*>("Panel1");
        // QSignalSpy::wait counts only emissions after it starts. So this relies on a drop's
        // intake finishing after the drop event returns, whereas the open-action tests read the
        // spy right after trigger().
        QSignalSpy finished(m_intake, &IntakeCommands::intakeFinished);
        // A drop is only sent after the enter event is accepted, as in a real drag. Both copy and
        // move are offered; dragVisualsAndRefusals shows the panel refuses move-only drags.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &dropEvent);
        if (!dropEvent.isAccepted())
            return false;
        // Gives the intake up to ten seconds; false here fails the calling QVERIFY.
        return finished.wait(10000);
    }

    // The caller owns the returned object; drop() takes it over.
    QMimeData* urls(const QStringList& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const QString& p : paths)
            list << QUrl::fromLocalFile(p);
        data->setUrls(list);
        return data;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // The "<missing>" marker makes a comparison against real file content fail instead of
        // matching an empty read.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every test gets its own window whose program, data and ini paths all point into the
    // temporary folder.
    void init()
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/data";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        m_prompts = RecordingPrompts();
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        // Set after construction so confirm() can read edit(1) of this window.
        m_prompts.window = m_window.get();
        // IntakeCommands is looked up only after this, by its object name.
        new Wiring(*m_window);
        m_intake = m_window->findChild<IntakeCommands*>("IntakeCommands");
        QVERIFY(m_intake);
        m_stored.clear();
        // Records the message ID on screen whenever DBUpdate is triggered, by the intake or by a
        // test. This gives the stored list without a real store.
        connect(action("DBUpdate"), &QAction::triggered, this,
                [this] { m_stored << m_window->edit(1)->text(); });
        // Drops anything recorded while the window was built and wired.
        m_prompts.clear();
    }

    void cleanup()
    {
        // The window goes first so nothing still refers to the input files when they are removed;
        // the data folder and its working copies stay.
        m_window.reset();
        QDir(m_dir.filePath("in")).removeRecursively();
        QDir(m_dir.filePath("out")).removeRecursively();
    }

    // ------------------------------------------------------------ open dialog

    void openDialogSequences_data()
    {
        // One row per sequence: chosen names, queued answers, expected questions with screen, IDs
        // seen at DBUpdate, count of not-a-message notes, and the ID left on screen.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("notMail");
        QTest::addColumn<QString>("onScreen");

        // A single file is only read: no question is asked and nothing is stored.
        QTest::newRow("one file is only read")
            << QStringList{"a"} << QList<Answer>{} << QStringList{} << QStringList{} << 0 << "a";
        // No to the batch question, then Yes/No/Yes to a, b, c stores a and c. The last message is
        // asked about and stored like the others.
        QTest::newRow("three files, confirmation")
            << QStringList{"a", "b", "c"}
            << QList<Answer>{Answer::No, Answer::Yes, Answer::No, Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a"), storeQuestion(3, "a.eml") + " @" + idOf("a"),
                           storeQuestion(2, "b.eml") + " @" + idOf("b"),
                           storeQuestion(1, "c.eml") + " @" + idOf("c")}
            << QStringList{idOf("a"), idOf("c")} << 0 << "c";
        // Cancel on the batch question and on each store question behaves as No, so nothing is
        // stored.
        QTest::newRow("closing a question answers no")
            << QStringList{"a", "b"}
            << QList<Answer>{Answer::Cancel, Answer::Cancel, Answer::Cancel}
            << QStringList{kBatch + " @" + idOf("a"), storeQuestion(2, "a.eml") + " @" + idOf("a"),
                           storeQuestion(1, "b.eml") + " @" + idOf("b")}
            << QStringList{} << 0 << "b";
        // Batch mode asks one question and stores every message but the last, which stays on
        // screen.
        QTest::newRow("three files, batch")
            << QStringList{"a", "b", "c"} << QList<Answer>{Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a")} << QStringList{idOf("a"), idOf("b")} << 0
            << "c";
        // note.txt is skipped with one information note. It still counts toward a's remaining
        // number (3), but b is asked with 1.
        QTest::newRow("txt between eml, confirmation")
            << QStringList{"a", "note.txt", "b"}
            << QList<Answer>{Answer::No, Answer::Yes, Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a"), storeQuestion(3, "a.eml") + " @" + idOf("a"),
                           storeQuestion(1, "b.eml") + " @" + idOf("b")}
            << QStringList{idOf("a"), idOf("b")} << 1 << "b";
        // In batch mode the text file is skipped and, as without it, the last message c is left
        // unstored.
        QTest::newRow("txt between eml, batch")
            << QStringList{"a", "note.txt", "b", "c"} << QList<Answer>{Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a")} << QStringList{idOf("a"), idOf("b")} << 1
            << "c";
        // The batch question belongs to the first message only.
        QTest::newRow("txt first")
            << QStringList{"note.txt", "a", "b"} << QList<Answer>{Answer::Yes, Answer::Yes}
            << QStringList{storeQuestion(2, "a.eml") + " @" + idOf("a"),
                           storeQuestion(1, "b.eml") + " @" + idOf("b")}
            << QStringList{idOf("a"), idOf("b")} << 1 << "b";
        // Nothing readable is left on screen, so nothing is asked at the end.
        QTest::newRow("txt last") << QStringList{"a", "b", "NOTE.TXT"}
                                  << QList<Answer>{Answer::No, Answer::Yes, Answer::Yes}
                                  << QStringList{kBatch + " @" + idOf("a"),
                                                 storeQuestion(3, "a.eml") + " @" + idOf("a"),
                                                 storeQuestion(2, "b.eml") + " @" + idOf("b")}
                                  << QStringList{idOf("a"), idOf("b")} << 1 << "b";
        QTest::newRow("upper-case extension") << QStringList{"A.EML"} << QList<Answer>{}
                                              << QStringList{} << QStringList{} << 0 << "A";
    }

    void openDialogSequences()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, stored);
        QFETCH(int, notMail);
        QFETCH(QString, onScreen);

        const QStringList chosen = files(names);
        // Set before the dialog opens so the index can be checked as passed to the dialog below.
        m_window->settings().mlFilterIndex = 2;
        m_prompts.setNextFileNames(chosen);
        for (Answer a : answers)
            m_prompts.setNextAnswer(a);
        QSignalSpy finished(m_intake, &IntakeCommands::intakeFinished);
        // From the open action the whole intake runs within trigger(), so finished is counted
        // right after.
        action("MessageOpen")->trigger();

        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_prompts.questionsWithScreen, questions);
        QCOMPARE(m_stored, stored);
        QCOMPARE(m_prompts.texts("information").count(kNotMail), notMail);
        QCOMPARE(m_window->edit(1)->text(), idOf(onScreen));
        // This is the last chosen path even when that path is not a message, as in the "txt last"
        // row where it is NOTE.TXT.
        QCOMPARE(m_window->st.MessageFile, chosen.last());
        // An open-dialog intake of .eml files leaves awk_MessageFile empty; drops and the .msg
        // item set it.
        QVERIFY(m_window->st.awk_MessageFile.isEmpty());
        QVERIFY(action("MessageSave")->isEnabled());

        const Prompts::FileDialog& dialog = m_prompts.lastDialog();
        QCOMPARE(dialog.filter, IntakeCommands::OpenFilter);
        QVERIFY(dialog.multiSelect);
        QCOMPARE(dialog.filterIndex, 2);
        // The read path is remembered as the folder of the first chosen file.
        QCOMPARE(m_window->settings().mlReadPath, QFileInfo(chosen.first()).absolutePath());
    }

    void batchLeavesTheLastForTheUser()
    {
        m_prompts.setNextFileNames(files({"a", "b", "c"}));
        m_prompts.setNextAnswer(Answer::Yes);
        action("MessageOpen")->trigger();
        QCOMPARE(m_stored, (QStringList{idOf("a"), idOf("b")}));
        QCOMPARE(m_window->edit(1)->text(), idOf("c"));
        // DBUpdate stays enabled so the user can still store the message left on screen.
        QVERIFY(action("DBUpdate")->isEnabled());
    }

    void openDialogStartsWhereItWasLeft()
    {
        m_window->settings().mlReadPath = m_dir.path();
        m_window->settings().mlFilterIndex = 3;
        // No file names are queued, so the dialog comes back cancelled and nothing is read or
        // asked.
        action("MessageOpen")->trigger(); // cancelled: nothing queued
        QCOMPARE(m_prompts.lastDialog().initialDir, m_dir.path());
        QCOMPARE(m_prompts.lastDialog().filterIndex, 3);
        QVERIFY(m_prompts.questionsWithScreen.isEmpty());
        // A cancelled dialog leaves the remembered read path unchanged.
        QCOMPARE(m_window->settings().mlReadPath, m_dir.path());
    }

    // Skipped when the corpus folder given by POMKARI_CORPUS_DIR lacks the item. A .msg item is
    // copied into mail_dat and read from there, replacing an older file of the same name.
    void outlookItemIsReadFromItsWorkingCopy()
    {
        const QString item = QStringLiteral(POMKARI_CORPUS_DIR "/msg/poi__simple_test_msg.msg");
        if (!QFileInfo::exists(item))
            QSKIP("corpus item missing");
        const QString chosen = writeFile("item.msg", readAll(item));
        // An older working copy of the same name must not be read instead.
        QDir().mkpath(mailDat());
        QFile stale(mailDat() + "/item.msg");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();

        m_prompts.setNextFileNames({chosen});
        action("MessageOpen")->trigger();
        QCOMPARE(m_window->st.MessageFile, chosen);
        QCOMPARE(m_window->st.awk_MessageFile, mailDat() + "/item.msg");
        // The working copy must equal the corpus bytes, not the "stale" text written above.
        QCOMPARE(readAll(m_window->st.awk_MessageFile), readAll(item));
        QVERIFY(action("DBUpdate")->isEnabled());
        QVERIFY(m_prompts.questionsWithScreen.isEmpty());
    }

    // With bit 16 of pmode set, an open triggers DBConnect once; with it clear, a later open does
    // not trigger it again.
    void openClosesTheStoredList()
    {
        QSignalSpy connectSpy(action("DBConnect"), &QAction::triggered);
        action("DBConnect")->setEnabled(true);
        m_window->st.pmode |= 16;
        m_prompts.setNextFileNames(files({"a"}));
        action("MessageOpen")->trigger();
        QCOMPARE(connectSpy.count(), 1);

        // A closed list is left alone.
        m_window->st.pmode &= ~16;
        m_prompts.setNextFileNames(files({"b"}));
        action("MessageOpen")->trigger();
        QCOMPARE(connectSpy.count(), 1);
    }

    // ------------------------------------------------------------ long intakes

    void longIntakeShowsProgressAndStops_data()
    {
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("open dialog") << false;
        QTest::newRow("drop") << true;
    }

    // Six messages in batch mode, by either path. The watcher runs inside each DBUpdate and
    // cancels the progress dialog once two IDs are recorded, that is, while m2 is stored.
    void longIntakeShowsProgressAndStops()
    {
        QFETCH(bool, byDrop);
        QStringList names;
        for (int i = 1; i <= 6; ++i)
            names << QStringLiteral("m%1").arg(i);
        const QStringList chosen = files(names);
        m_prompts.setNextAnswer(Answer::Yes);
        QStringList labels;
        QSignalSpy progress(m_intake, &IntakeCommands::progressChanged);
        // The user stops the intake while the second message is being stored.
        const QMetaObject::Connection watch =
            connect(action("DBUpdate"), &QAction::triggered, this, [&] {
                QProgressDialog* dialog = m_intake->progressDialog();
                QVERIFY(dialog);
                labels << dialog->labelText();
                // The dialog maximum is the full count of six items.
                QCOMPARE(dialog->maximum(), 6);
                if (m_stored.size() == 2)
                    dialog->cancel();
            });
        if (byDrop) {
            QVERIFY(drop(urls(chosen)));
        } else {
            m_prompts.setNextFileNames(chosen);
            action("MessageOpen")->trigger();
        }

        QCOMPARE(m_stored, (QStringList{idOf("m1"), idOf("m2")}));
        QCOMPARE(m_prompts.questionsWithScreen.size(), 1); // the batch question only
        QCOMPARE(labels.first(), QStringLiteral("1 / 6\nm1.eml"));
        // The last progress report is 3 of 6: the item after m2 was reached before the cancel took
        // effect.
        QCOMPARE(progress.last().at(0).toInt(), 3);
        QCOMPARE(progress.last().at(1).toInt(), 6);
        // After the stop, status pane 2 shows the stop text, the intake is idle and its dialog is
        // gone.
        QVERIFY(m_window->statusText(2).contains(QStringLiteral("中止")));
        QVERIFY(!m_intake->isBusy());
        QVERIFY(!m_intake->progressDialog());

        // The next intake runs normally again.
        disconnect(watch);
        m_stored.clear();
        m_prompts.setNextFileNames(files({"x", "y"}));
        m_prompts.setNextAnswer(Answer::Yes);
        action("MessageOpen")->trigger();
        // Batch mode again stores all but the last, so only x.
        QCOMPARE(m_stored, QStringList{idOf("x")});
    }

    // ------------------------------------------------------------ drops

    void dragVisualsAndRefusals()
    {
        QWidget* panel = m_window->findChild<QWidget*>("Panel1");
        m_window->show();
        QVERIFY(m_window->editor()->isVisible());

        QMimeData text;
        text.setText("just text");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData web;
        web.setUrls({QUrl("https://example.jp/a.eml")});
        QDragEnterEvent remote(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &remote);
        QVERIFY(!remote.isAccepted());

        std::unique_ptr<QMimeData> local(urls(files({"a"})));
        QDragEnterEvent moveOnly(QPoint(5, 5), Qt::MoveAction, local.get(), Qt::LeftButton,
                                 Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &moveOnly);
        QVERIFY(!moveOnly.isAccepted());

        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, local.get(),
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent over(QPoint(6, 6), Qt::CopyAction, local.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &over);
        QVERIFY(!m_window->editor()->isVisible());
        // While dragging over, the panel uses the ToolTipBase role; after the leave it is back to
        // Button.
        QCOMPARE(panel->backgroundRole(), QPalette::ToolTipBase);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(panel, &leave);
        QVERIFY(m_window->editor()->isVisible());
        QCOMPARE(panel->backgroundRole(), QPalette::Button);
    }

    // A single dropped file is copied to mail_dat/a.eml and read from there with no question. Both
    // DBUpdate and MessageSave are left enabled.
    void dropOneMessageIsOnlyRead()
    {
        m_window->show();
        const QStringList chosen = files({"a"});
        QVERIFY(drop(urls(chosen)));
        QCOMPARE(m_window->edit(1)->text(), idOf("a"));
        QVERIFY(m_prompts.questionsWithScreen.isEmpty());
        QVERIFY(m_stored.isEmpty());
        QCOMPARE(m_window->st.awk_MessageFile, mailDat() + "/a.eml");
        QCOMPARE(readAll(m_window->st.awk_MessageFile), readAll(chosen.first()));
        QVERIFY(action("DBUpdate")->isEnabled());
        QVERIFY(action("MessageSave")->isEnabled());
        QVERIFY(m_window->editor()->isVisible());
    }

    void dropSequences_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("information");
        QTest::addColumn<QString>("onScreen");

        QTest::newRow("two messages, batch")
            << QStringList{"a", "b"} << QList<Answer>{Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a")} << QStringList{idOf("a"), idOf("b")}
            << QStringList{} << "b";
        QTest::newRow("three messages, confirmation")
            << QStringList{"a", "b", "c"}
            << QList<Answer>{Answer::No, Answer::Yes, Answer::No, Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a"), storeQuestion(3, "a.eml") + " @" + idOf("a"),
                           storeQuestion(2, "b.eml") + " @" + idOf("b"),
                           storeQuestion(1, "c.eml") + " @" + idOf("c")}
            << QStringList{idOf("a"), idOf("c")} << QStringList{} << "c";
        // Unlike the open dialog, a non-message file ends a drop: b is never read, and a, stored
        // in batch mode, stays on screen.
        QTest::newRow("note.txt stops the drop")
            << QStringList{"a", "note.txt", "b"} << QList<Answer>{Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a")} << QStringList{idOf("a")}
            << QStringList{kNotMail} << "a";
        // With the text file first, nothing is read and the screen stays empty.
        QTest::newRow("note.txt first")
            << QStringList{"note.txt", "a"} << QList<Answer>{} << QStringList{} << QStringList{}
            << QStringList{kNotMail} << "";
        // After confirming the ID-less file, an information message says it cannot be updated.
        // Nothing is stored for it, and the screen is empty, hence the bare " @".
        QTest::newRow("without message ID, confirmation")
            << QStringList{"a", "noid"} << QList<Answer>{Answer::No, Answer::Yes, Answer::Yes}
            << QStringList{kBatch + " @" + idOf("a"), storeQuestion(2, "a.eml") + " @" + idOf("a"),
                           storeQuestion(1, "noid.eml") + " @"}
            << QStringList{idOf("a")}
            << QStringList{"MessageIDが不明です\r\nこのメールデータはDB更新できません"} << "";
    }

    void dropSequences()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, information);
        QFETCH(QString, onScreen);

        QStringList chosen;
        for (const QString& n : names) {
            const QString file = n.contains('.') ? n : n + ".eml";
            // Only the name "noid" gets a message without a Message-ID header.
            chosen << writeFile(
                file, message(n == "noid" ? QString() : QFileInfo(file).completeBaseName()));
        }
        for (Answer a : answers)
            m_prompts.setNextAnswer(a);
        m_window->show();
        QVERIFY(drop(urls(chosen)));
        QCOMPARE(m_prompts.questionsWithScreen, questions);
        QCOMPARE(m_stored, stored);
        QCOMPARE(m_prompts.texts("information"), information);
        QCOMPARE(m_window->edit(1)->text(), onScreen.isEmpty() ? QString() : idOf(onScreen));
        QVERIFY(m_window->editor()->isVisible());
        // Non-message files are never copied into the working folder.
        QVERIFY(!QFileInfo::exists(mailDat() + "/note.txt"));
    }

    // In batch mode a message without an ID is skipped with no information message. Unlike the
    // open dialog, a drop in batch mode also stores the last message, b.
    void dropWithoutMessageIdInBatch()
    {
        const QString a = writeFile("a.eml", message("a"));
        const QString noid = writeFile("noid.eml", message(QString()));
        const QString b = writeFile("b.eml", message("b"));
        m_prompts.setNextAnswer(Answer::Yes);
        QVERIFY(drop(urls({a, noid, b})));
        QCOMPARE(m_stored, (QStringList{idOf("a"), idOf("b")}));
        QCOMPARE(m_prompts.questionsWithScreen.size(), 1);
        QVERIFY(m_prompts.texts("information").isEmpty());
    }

    void unreadableItemIsSkipped()
    {
        const QString a = writeFile("a.eml", message("a"));
        const QString b = writeFile("b.eml", message("b"));
        const QString gone = filePath("gone.eml");
        m_prompts.setNextAnswer(Answer::Yes); // asked for b as the confirmation question
        QVERIFY(drop(urls({gone, a, b})));
        QCOMPARE(m_prompts.texts("information"),
                 QStringList{QStringLiteral("** メール内容が読めませんでした **")});
        // The count went down for the unreadable item, so no batch question.
        QCOMPARE(m_prompts.questionsWithScreen,
                 (QStringList{storeQuestion(2, "a.eml") + " @" + idOf("a"),
                              storeQuestion(1, "b.eml") + " @" + idOf("b")}));
        // A missing file leaves no copy in the working folder.
        QVERIFY(!QFileInfo::exists(mailDat() + "/gone.eml"));
    }

    // A body of more than three blocks plus 17 bytes, dropped as raw message/rfc822 data. It must
    // be written byte for byte as mail_dat/message.eml and read from there.
    void rawMessageDataLargerThanABlock()
    {
        QByteArray body;
        while (body.size() < 3 * IntakeCommands::BlockSize + 17)
            body += "line " + QByteArray::number(body.size()) + " of a long message body.\r\n";
        const QByteArray raw = message("big", body);
        QVERIFY(raw.size() > IntakeCommands::BlockSize);
        auto* data = new QMimeData;
        data->setData("message/rfc822", raw);
        QVERIFY(drop(data));
        QCOMPARE(readAll(mailDat() + "/message.eml"), raw);
        QCOMPARE(m_window->st.awk_MessageFile, mailDat() + "/message.eml");
        QCOMPARE(m_window->edit(1)->text(), idOf("big"));
    }

    // Dropped item names with "../" or "..\\" parts end up under mail_dat by their last name part;
    // nothing is written to data/. The last item is the one shown.
    void hostileNamesStayInTheWorkingFolder()
    {
        const QString outside = m_dir.filePath("data/evil.eml");
        m_intake->dropItems({{"../evil.eml", QString(), message("evil")},
                             {"..\\..\\x\\worse.eml", QString(), message("worse")}});
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(mailDat() + "/evil.eml"));
        QVERIFY(QFileInfo::exists(mailDat() + "/worse.eml"));
        QCOMPARE(m_window->st.awk_MessageFile, mailDat() + "/worse.eml");
    }

    // Sizes around 131072 (one less, exactly, one more, several plus five) and an empty input. The
    // last two rows announce a wrong size in each direction.
    void copyInBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("announced");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("block - 1") << 131071 << 131071;
        QTest::newRow("one block") << 131072 << 131072;
        QTest::newRow("block + 1") << 131073 << 131073;
        QTest::newRow("several blocks") << 3 * 131072 + 5 << 3 * 131072 + 5;
        QTest::newRow("announced too small") << 200000 << 10;
        QTest::newRow("announced too large") << 1000 << 500000;
    }

    // The result and the copy follow the bytes actually read, whatever size was announced.
    void copyInBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, announced);
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 7 + i / 251) & 0xFF);
        QBuffer in(&data);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The reader is left mid-buffer, so a copy that does not start from position 0 would come
        // out short.
        in.seek(size / 2); // the copy starts from the beginning
        QByteArray copied;
        QBuffer out(&copied);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(IntakeCommands::copyInBlocks(in, out, announced), qint64(size));
        QCOMPARE(copied, data);
    }

    // ------------------------------------------------------------ real store

    void endToEndWithARealStore()
    {
        const QString store = m_dir.filePath("store/store.fdb");
        QDir().mkpath(QFileInfo(store).absolutePath());
        QString error;
        // An empty store file is created first; error carries the reason for the failure message.
        QVERIFY2(StoreCreator::createStore(store, &error), qPrintable(error));

        // A window whose store commands open the new store at start-up.
        m_window.reset();
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/data";
        options.iniFilePath = options.dataPath + "/e2e.ini";
        m_prompts = RecordingPrompts();
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        m_prompts.window = m_window.get();
        m_window->settings().server.clear();
        m_window->settings().dbPath = store;
        m_window->st.emb_Flg = true;
        m_window->st.ReconnectFlg = false;
        m_window->st.common_ConfigFlg = false;
        new Wiring(*m_window);
        m_intake = m_window->findChild<IntakeCommands*>("IntakeCommands");
        auto* commands = m_window->findChild<StoreCommands*>("StoreCommands");
        QVERIFY(m_intake && commands);
        QVERIFY(action("DBConnect")->isEnabled());
        // Lists only IDs present in both tables with a matching date; "<query failed>" makes a
        // query error show in the comparison.
        auto storedIds = [&] {
            QStringList ids;
            QSqlQuery q(commands->store().database());
            if (!q.exec("select i.Message_ID from Message_IdxTbl i join Message_DatTBL d on "
                        "d.Message_ID = i.Message_ID and d.Message_Date = i.Message_Date "
                        "order by i.Message_ID"))
                return QStringList{"<query failed>"};
            while (q.next())
                ids << q.value(0).toString();
            return ids;
        };
        auto storedFile = [&](const QString& id) {
            QSqlQuery q(commands->store().database());
            q.prepare("select MailDat, Message_FileName from Message_DatTBL where Message_ID = ?");
            q.addBindValue(id);
            if (!q.exec() || !q.next())
                return QByteArray("<none>");
            return q.value(1).toString().toUtf8() + ":" + q.value(0).toByteArray();
        };

        // Open dialog, batch: all but the last are stored.
        m_prompts.setNextFileNames(files({"a", "b", "c"}));
        m_prompts.setNextAnswer(Answer::Yes);
        action("MessageOpen")->trigger();
        QCOMPARE(storedIds(), (QStringList{idOf("a"), idOf("b")}));
        QCOMPARE(storedFile(idOf("b")), "b.eml:" + message("b"));
        QCOMPARE(m_window->edit(1)->text(), idOf("c"));
        QVERIFY(action("DBUpdate")->isEnabled());
        // The message left on screen by batch mode is stored by a manual DBUpdate, making three.
        action("DBUpdate")->trigger();
        QCOMPARE(storedIds(), (QStringList{idOf("a"), idOf("b"), idOf("c")}));

        // A drop of two messages in batch mode stores both, from the working copies.
        const QStringList dropped = files({"d", "e"});
        m_prompts.setNextAnswer(Answer::Yes);
        QVERIFY(drop(urls(dropped)));
        // A drop in batch mode stores both d and e, bringing the count to five.
        QCOMPARE(storedIds().size(), 5);
        QCOMPARE(storedFile(idOf("e")), "e.eml:" + message("e"));
        QCOMPARE(m_window->statusText(2), QStringLiteral("DB更新が完了しました"));

        // An open list is closed by the next intake.
        action("DBConnect")->trigger();
        QVERIFY(m_window->st.pmode & 16);
        QVERIFY(action("DispMsgDat")->isEnabled());
        m_prompts.setNextFileNames(files({"f"}));
        action("MessageOpen")->trigger();
        QVERIFY(!(m_window->st.pmode & 16));
        QVERIFY(!action("DBConnect")->isChecked());
        QVERIFY(!action("DispMsgDat")->isEnabled());
        QVERIFY(!action("ExprtMsgFile")->isEnabled());
        QCOMPARE(m_window->edit(1)->text(), idOf("f"));
        QVERIFY(action("DBUpdate")->isEnabled());

        // A stored message on screen is saved by the export command.
        action("DBConnect")->trigger();
        // Showing a stored message sets bit 1 of pmode, so MessageSave goes through the export
        // path with the eml filter.
        action("DispMsgDat")->trigger();
        QVERIFY(m_window->st.pmode & 1);
        QVERIFY(!m_window->edit(1)->text().isEmpty());
        QDir().mkpath(m_dir.filePath("out"));
        m_prompts.setNextFileName(m_dir.filePath("out/exported.eml"));
        action("MessageSave")->trigger();
        QCOMPARE(m_prompts.lastDialog().filter, QStringLiteral("emlファイル (*.eml)|*.eml"));
        QVERIFY(QFileInfo::exists(m_dir.filePath("out/exported.eml")));
    }

    // ------------------------------------------------------------ MessageSave

    void saveAfterADropSavesTheWorkingCopy()
    {
        const QString a = writeFile("a.eml", message("a"));
        const QString older = writeFile("older.eml", message("older"));
        // A file chosen earlier in the open dialog is not what a drop shows.
        m_prompts.setNextFileNames({older});
        action("MessageOpen")->trigger();
        QVERIFY(drop(urls({a})));

        QDir().mkpath(m_dir.filePath("out"));
        const QString target = m_dir.filePath("out/saved.eml");
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an older file the user chose to replace");
        existing.close();
        m_window->settings().pomkariPath = m_dir.path();
        m_prompts.setNextFileName(target);
        action("MessageSave")->trigger();
        QCOMPARE(m_prompts.lastDialog().fileName, QStringLiteral("a.eml"));
        QCOMPARE(m_prompts.lastDialog().initialDir, m_dir.path());
        QVERIFY(m_prompts.lastDialog().filter.isEmpty());
        QVERIFY(m_prompts.lastDialog().confirmOverwrite);
        QCOMPARE(readAll(target), message("a"));
        QCOMPARE(m_window->settings().pomkariPath, m_dir.filePath("out"));
        QVERIFY(m_prompts.texts("error").isEmpty());
    }

    // After an open, the chosen file is copied to the target. Saving onto the same path keeps its
    // content.
    void saveAfterOpenSavesTheChosenFile()
    {
        const QString a = writeFile("a.eml", message("a"));
        m_prompts.setNextFileNames({a});
        action("MessageOpen")->trigger();
        QDir().mkpath(m_dir.filePath("out"));
        const QString target = m_dir.filePath("out/a-copy.eml");
        m_prompts.setNextFileName(target);
        action("MessageSave")->trigger();
        QCOMPARE(m_prompts.lastDialog().fileName, QStringLiteral("a.eml"));
        QCOMPARE(readAll(target), message("a"));

        // Saving onto the file itself leaves it intact.
        m_prompts.setNextFileName(a);
        action("MessageSave")->trigger();
        QCOMPARE(readAll(a), message("a"));
    }

    // With the source file deleted after reading, the saved output still matches the original
    // message bytes, CRLF included.
    void saveWritesTheTextWhenTheFileIsGone()
    {
        const QString a = writeFile("a.eml", message("a", "first\r\nsecond\r\n"));
        m_prompts.setNextFileNames({a});
        action("MessageOpen")->trigger();
        QVERIFY(QFile::remove(a));
        QDir().mkpath(m_dir.filePath("out"));
        const QString target = m_dir.filePath("out/text.eml");
        m_prompts.setNextFileName(target);
        action("MessageSave")->trigger();
        QCOMPARE(readAll(target), message("a", "first\r\nsecond\r\n"));
    }

    // With bit 1 of pmode set, MessageSave triggers ExprtMsgFile instead of asking for a file
    // name. After a later open it saves a file again without another export.
    void saveOfAStoredMessageExports()
    {
        QSignalSpy exportSpy(action("ExprtMsgFile"), &QAction::triggered);
        action("ExprtMsgFile")->setEnabled(true);
        m_window->st.pmode |= 1;
        m_window->st.awk_MessageFile = mailDat() + "/stored.eml";
        action("MessageSave")->setEnabled(true);
        action("MessageSave")->trigger();
        QCOMPARE(exportSpy.count(), 1);
        QVERIFY(m_prompts.texts("save").isEmpty());

        // A message read by the open dialog afterwards is saved as a file.
        const QString a = writeFile("a.eml", message("a"));
        m_prompts.setNextFileNames({a});
        action("MessageOpen")->trigger();
        QDir().mkpath(m_dir.filePath("out"));
        m_prompts.setNextFileName(m_dir.filePath("out/a.eml"));
        action("MessageSave")->trigger();
        QCOMPARE(exportSpy.count(), 1);
        QCOMPARE(readAll(m_dir.filePath("out/a.eml")), message("a"));
    }

    // A cancelled save changes neither pomkariPath nor creates the output folder.
    void saveCancelledWritesNothing()
    {
        const QString a = writeFile("a.eml", message("a"));
        m_prompts.setNextFileNames({a});
        action("MessageOpen")->trigger();
        const QString before = m_window->settings().pomkariPath;
        action("MessageSave")->trigger(); // no file queued: cancelled
        QCOMPARE(m_window->settings().pomkariPath, before);
        QVERIFY(!QDir(m_dir.filePath("out")).exists());
    }
};

int main(int argc, char** argv)
{
    // Turns off the web engine sandbox for this test process.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The embedded engine keeps its lock files in a folder of this run.
    QTemporaryDir lock;
    // Must be set before the application and any engine use so the lock files go into the
    // temporary folder.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    QApplication app(argc, argv);
    int result = 0;
    {
        // Scoped so the test object, and with it its window and store connections, is gone before
        // the engine is shut down.
        IntakeTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    // The engine lets go of its lock files before their folder is removed.
    fb_shutdown(0, fb_shutrsn_app_stopped);
    return result;
}

#include "tst_intake.moc"
