/*
 * Exercises the history combo box of the search and settings dialogs, the file that keeps its
 * lines, and the search dialog that puts both together. Each box test builds a Form, a shown
 * dialog whose OK button is the default. It then drives the box either with real key and mouse
 * events or by calling applyEnter and applyLeave directly, and checks the entry list, the edit
 * text and how often OK was clicked. The file tests write raw bytes in each encoding, read them
 * through HistoryFile and expect the same bytes when the lines are written back. The last test
 * opens the search dialog twice on one folder, so the second dialog sees what the first saved when
 * it closed.
 */
#include "shell/Prompts.h"
#include "store/ui/DBSelectFrm.h"
#include "store/ui/HistoryBox.h"
#include "store/ui/HistoryFile.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

/** The history box of the search and settings dialogs, and its files. */
class HistoryBoxTest : public QObject
{
    Q_OBJECT

private:
    /** A dialog with a history box and an OK button, as the dialogs have them. */
    struct Form
    {
        // Constructed before the widgets below; box, other and ok get the dialog as parent only
        // when the layout in the constructor adopts them.
        QDialog dialog;
        HistoryBox* box = new HistoryBox;
        // A second focus target, so that focus can leave the box.
        QLineEdit* other = new QLineEdit;
        QPushButton* ok = new QPushButton(QStringLiteral("OK"));
        // Counts OK clicks; an Enter taken by the history must leave it unchanged.
        int accepted = 0;

        Form()
        {
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(box);
            layout->addWidget(other);
            layout->addWidget(ok);
            // With auto-default off, only setDefault and the box itself decide which button Enter
            // presses, so the tests see the box's handling alone.
            ok->setAutoDefault(false);
            ok->setDefault(true);
            // The box takes the default away from this button and gives it back; stripping on
            // Enter enables the blank removal the first test checks.
            box->setDefaultButton(ok);
            box->setStripBlanksOnEnter(true);
            QObject::connect(ok, &QPushButton::clicked, [this] { ++accepted; });
            dialog.show();
            dialog.activateWindow();
            // Key clicks only reach the box in an active window, so the test waits for activation
            // before any input.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        }
    };

    // Builds entry0 up to entry(count-1); for example, 3 gives entry0, entry1 and entry2.
    static QStringList numbered(int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("entry%1").arg(i);
        return out;
    }

private slots:
    // Traced: the entries are a, xy, b and the typed text is " x y ". Stripping gives "xy",
    // already at index 1, so it moves to the front: xy, a, b. OK is not clicked, because this
    // Enter goes to the history.
    void enterStoresTextWithoutBlanks()
    {
        Form f;
        f.box->setEntries({QStringLiteral("a"), QStringLiteral("xy"), QStringLiteral("b")});
        f.box->setFocus();
        f.box->setEditText(QStringLiteral(" x y "));
        QTest::keyClick(f.box, Qt::Key_Return);
        QCOMPARE(f.box->entries(), QStringList({"xy", "a", "b"}));
        QCOMPARE(f.box->currentText(), QString("xy"));
        QCOMPARE(f.accepted, 0);
    }

    void enterWithEmptyTextDeletesPickedEntry()
    {
        Form f;
        f.box->setEntries(numbered(5));
        f.box->setFocus();
        // Emitting activated the way the popup list does makes the box remember row 3.
        emit f.box->activated(3); // picked from the list
        QCOMPARE(f.box->rememberedIndex(), 3);
        // Empty text plus Enter removes the remembered row, entry3, instead of adding an empty
        // entry.
        f.box->setEditText(QString());
        QTest::keyClick(f.box, Qt::Key_Return);
        QCOMPARE(f.box->entries(), QStringList({"entry0", "entry1", "entry2", "entry4"}));
        QCOMPARE(f.box->currentText(), QString());
    }

    void enterWithEmptyTextAndNoPickDeletesNothing()
    {
        Form f;
        f.box->setEntries(numbered(2));
        f.box->setEditText(QString());
        // Nothing was picked, so no index is remembered and the empty Enter leaves the list as it
        // was.
        f.box->applyEnter();
        QCOMPARE(f.box->entries(), numbered(2));
    }

    // Traced: 20 entries plus "new" in front makes 21, so the last one, entry19, is dropped and
    // index 19 now holds entry18.
    void twentyFirstEntryDropsOldest()
    {
        Form f;
        f.box->setEntries(numbered(20));
        f.box->setEditText(QStringLiteral("new"));
        f.box->applyEnter();
        QCOMPARE(f.box->count(), 20);
        QCOMPARE(f.box->itemText(0), QString("new"));
        QCOMPARE(f.box->itemText(19), QString("entry18"));
    }

    void repeatedEntryMovesToTopOnce()
    {
        Form f;
        // Only the exact duplicate "b" at index 2 is taken out and put in front; the others keep
        // their order.
        f.box->setEntries({"a", "B", "b", "c"});
        f.box->setEditText(QStringLiteral("b"));
        f.box->applyEnter();
        // Letter case counts: "B" stays.
        QCOMPARE(f.box->entries(), QStringList({"b", "a", "B", "c"}));
    }

    // Leaving takes the text as typed, inner spaces included.
    void leavingAddsTextButKeepsBlanks()
    {
        Form f;
        f.box->setEntries({"a"});
        f.box->setFocus();
        f.box->setEditText(QStringLiteral("x y"));
        f.other->setFocus();
        QCoreApplication::processEvents();
        // The count of 1 shows that a real focus change followed by this call still stores the
        // text once.
        f.box->applyLeave(); // the offscreen platform may not move the focus
        QCOMPARE(f.box->itemText(0), QString("x y"));
        QCOMPARE(f.box->entries().count(QStringLiteral("x y")), 1);

        // An empty text on leaving adds nothing.
        f.box->setEditText(QString());
        f.box->applyLeave();
        QCOMPARE(f.box->entries(), QStringList({"x y", "a"}));
    }

    // A double click in the line edit stores through the Enter path, with blanks stripped ("z z"
    // becomes "zz"), but unlike Enter it leaves the default button as it found it.
    void doubleClickActsAsEnterWithoutTouchingDefault()
    {
        Form f;
        f.box->setEntries({"a"});
        f.box->setEditText(QStringLiteral("z z"));
        f.ok->setDefault(false);
        QTest::mouseDClick(f.box->lineEdit(), Qt::LeftButton);
        QCOMPARE(f.box->itemText(0), QString("zz"));
        QVERIFY(!f.ok->isDefault());
    }

    void okDefaultHandling()
    {
        Form f;
        f.box->setFocus();
        QTest::keyClick(f.box, Qt::Key_A);
        QVERIFY(!f.ok->isDefault()); // typing takes the default away
        QTest::keyClick(f.box, Qt::Key_Return);
        QVERIFY(f.ok->isDefault()); // first Enter: history, OK default again
        QCOMPARE(f.accepted, 0);
        QTest::keyClick(f.box, Qt::Key_Return);
        QCOMPARE(f.accepted, 1); // second Enter presses OK
    }

    // Each row holds two CRLF-ended lines. The UTF-16 rows are built with encode itself, and the
    // BOM row is the UTF-8 bytes with a BOM in front.
    void historyFileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QString text = QStringLiteral("見積\r\nabc\r\n");
        QTest::newRow("utf8-bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                  << int(HistoryFile::Encoding::Utf8Bom);
        QTest::newRow("utf8") << text.toUtf8() << int(HistoryFile::Encoding::Utf8);
        QTest::newRow("utf16le") << HistoryFile::encode({"見積", "abc"},
                                                        HistoryFile::Encoding::Utf16Le)
                                 << int(HistoryFile::Encoding::Utf16Le);
        QTest::newRow("utf16be") << HistoryFile::encode({"見積", "abc"},
                                                        HistoryFile::Encoding::Utf16Be)
                                 << int(HistoryFile::Encoding::Utf16Be);
        // "見積" in Shift_JIS, as the Windows program wrote its files.
        QTest::newRow("shift_jis")
            << QByteArray("\x8C\xA9\x90\xCF\r\nabc\r\n") << int(HistoryFile::Encoding::ShiftJis);
    }

    void historyFileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        // The name only gives a path in the temporary folder.
        const QString path = dir.filePath("$Subject_KeyStr.Txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        HistoryFile file(path);
        // read succeeds for an existing file, and records the detected encoding and the lines
        // without line ends.
        QVERIFY(file.read());
        QCOMPARE(int(file.encoding()), encoding);
        QCOMPARE(file.lines(), QStringList({"見積", "abc"}));

        // Written back in the encoding it came in.
        QVERIFY(file.write({"見積", "abc"}));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(),
                 HistoryFile::encode({"見積", "abc"}, HistoryFile::Encoding(encoding)));
    }

    // A missing file: read fails and leaves no lines, and write then creates the file as plain
    // UTF-8 with CRLF, so {"a"} becomes "a\r\n".
    void missingHistoryFileStartsEmpty()
    {
        QTemporaryDir dir;
        HistoryFile file(dir.filePath("none.txt"));
        QVERIFY(!file.read());
        QVERIFY(file.lines().isEmpty());
        QVERIFY(file.write({"a"}));
        QFile f(dir.filePath("none.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a\r\n"));
    }

    // Two dialogs share one folder, so the second reads the history and keywords the first saved.
    void searchDialogKeepsHistoriesAndParameters()
    {
        QTemporaryDir dir;
        FakePrompts prompts;
        {
            QFile f(dir.filePath(DBSelectFrm::SubjectHistoryFile));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Seeds the subject history with one BOM-prefixed line, "old".
            f.write("\xEF\xBB\xBFold\r\n");
        }
        // The second argument comes back as DSelRGIdx.
        DBSelectFrm dialog(dir.path(), 1, prompts);
        QCOMPARE(dialog.subjectBox()->entries(), QStringList({"old"}));
        QCOMPARE(dialog.DSelRGIdx(), 1);
        dialog.show();
        // No keywords left: the narrow width, the body part hidden.
        QCOMPARE(dialog.Width_org(), int(354 * dialog.scale()));
        QVERIFY(dialog.memo()->isHidden());
        dialog.subjectBox()->setEditText("new");
        // applyEnter puts "new" in front of the history.
        dialog.subjectBox()->applyEnter();
        dialog.memo()->setPlainText("会議 資料\n\nb");
        // BitBtn3Click closes with the Closed outcome; the second dialog below then finds the
        // history and body lines stored.
        dialog.BitBtn3Click();
        QCOMPARE(dialog.outcome(), DBSelectFrm::Outcome::Closed);

        DBSelectFrm again(dir.path(), 0, prompts);
        QCOMPARE(again.subjectBox()->entries(), QStringList({"new", "old"}));
        QCOMPARE(again.subjectBox()->currentText(), QString("new"));
        // The empty middle line of the body survives the round trip.
        QCOMPARE(again.bodyLines(), QStringList({"会議 資料", "", "b"}));
        // Keywords left: twice as wide, the expand button collapses.
        QCOMPARE(again.Width_org(), int(708 * again.scale()) / 2);
        again.show();
        QCOMPARE(again.expandButton()->text(), QString("←"));
        // BitBtn4Click toggles between collapsed (arrow "→", memo hidden) and expanded (arrow "←",
        // memo shown).
        again.BitBtn4Click();
        QCOMPARE(again.expandButton()->text(), QString("→"));
        QVERIFY(again.memo()->isHidden());
        again.BitBtn4Click();
        QCOMPARE(again.expandButton()->text(), QString("←"));
        QVERIFY(!again.memo()->isHidden());
        again.BitBtn3Click();
    }
};

QTEST_MAIN(HistoryBoxTest)
#include "tst_historybox.moc"
