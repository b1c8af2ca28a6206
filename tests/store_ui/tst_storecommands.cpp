/*
 * Drives the store commands end to end. Each test builds a StoreRig around a fresh store file in
 * one shared folder, triggers the main window's actions by object name, and answers questions
 * through the rig's recording prompts or through real modal dialogs caught by whenModal. It then
 * checks the dataset, the tables, the status bar and the prompt texts. Messages enter a store only
 * through the store helper, which writes a message file, shows it in the rig and triggers the
 * update action. Most tests therefore store first and then open the list with DBConnect. m_next
 * numbers store files, rig names and export targets, so no two of them collide.
 */
#include "StoreUiFixture.h"

#include "shell/ParameterTable.h"
#include "shell/SideFiles.h"
#include "shell/ui/DialogPrompts.h"
#include "store/ForcedWrites.h"
#include "store/StoredMessageModel.h"
#include "store/ui/DBListFrm.h"
#include "store/ui/DBSelectFrm.h"
#include "store/ui/HistoryBox.h"
#include "store/ui/ListMailExport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

/** The store commands driven through the real main window on a real embedded store. */
class StoreCommandsTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every store and message file of the run sits in this
    // folder.
    StoreUiFolder m_folder;
    // A single counter for stores, rigs and targets; it is incremented before use, so the first
    // store is s1.
    int m_next = 0;

    QString newStore() { return m_folder.createStore(QStringLiteral("s%1").arg(++m_next)); }
    QString rigName() { return QStringLiteral("w%1").arg(++m_next); }

    // Runs count(*) on the given table through the store's own connection. If no row comes back,
    // the invalid value converts to 0.
    static int count(StoreCommands* c, const QString& table)
    {
        QSqlQuery q(c->store().database());
        q.exec(QStringLiteral("select count(*) from ") + table);
        q.next();
        return q.value(0).toInt();
    }

    // Reads the rows in the model's current order; any field other than SENDER_NAME yields
    // MESSAGE_ID.
    static QStringList column(StoredMessageModel& d, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < d.rowCount(); ++r) {
            const StoredMessageModel::Row row = d.row(r);
            out << (field == "SENDER_NAME" ? row.SENDER_NAME : row.MESSAGE_ID);
        }
        return out;
    }

    /** Stores one message through "DB更新" and returns its file. */
    QString store(StoreRig& rig, const QString& id, const QString& date, const QString& subject,
                  const QString& sender = QStringLiteral("Sender"))
    {
        // The file is named id plus ".eml", and its whole content is the subject's UTF-8 bytes.
        const QString file =
            writeMessageFile(m_folder.path(), id + QStringLiteral(".eml"), subject.toUtf8());
        // The rig shows the file as the current message, so the update action stores exactly this
        // message.
        rig.showMessage(file, id, date, subject, sender);
        rig.action("DBUpdate")->trigger();
        return file;
    }

    // The commands that need at least one row in the open list; the list is defined below the
    // class.
    static const char* const kFive[5];

private slots:
    // A usable store puts its file name into the title, creates the Semafore file beside the store
    // and writes the same title to $FormTitle.txt in the app data folder.
    void startUpOpensTheStore()
    {
        const QString path = newStore();
        StoreRig rig(m_folder, path, rigName());
        QCOMPARE(rig.window->windowTitle(), QString("Pomkari -- store.fdb"));
        QVERIFY(rig.action("DBConnect")->isEnabled());
        QVERIFY(rig.action("DBSelect")->isEnabled());
        QVERIFY(rig.window->st.Semafore_Flg);
        QVERIFY(QFile::exists(QFileInfo(path).absolutePath() + "/Semafore"));
        QCOMPARE(SideFiles::readTitle(rig.window->st.MyAppDataPath + "/$FormTitle.txt"),
                 QString("Pomkari -- store.fdb"));
    }

    // Two stores that cannot be opened: no file at all, and a file holding plain text.
    void startUpWithoutUsableStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not-firebird") << QByteArray("this is not a database\n");
    }

    void startUpWithoutUsableStore()
    {
        QFETCH(QByteArray, content);
        const QString path = m_folder.filePath(QStringLiteral("bad%1.fdb").arg(++m_next));
        // For the "missing" row nothing is written, so the path does not exist.
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        StoreRig rig(m_folder, path, rigName());
        // Without a store the title has no suffix, and the list and search commands are disabled.
        QCOMPARE(rig.window->windowTitle(), QString("Pomkari"));
        QVERIFY(!rig.action("DBConnect")->isEnabled());
        QVERIFY(!rig.action("DBSelect")->isEnabled());
        QCOMPARE(SideFiles::readTitle(rig.window->st.MyAppDataPath + "/$FormTitle.txt"),
                 QString("Pomkari"));
    }

    // An empty store opens as a list with no rows. The five row commands stay disabled, pmode bit
    // 16 is set, and a new list page is added and made current.
    void dbConnectOnEmptyStore()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        QTabWidget* pages = rig.window->pageControl();
        const int before = pages->count();
        rig.action("DBConnect")->trigger();
        QVERIFY(rig.commands->dataset().isOpen());
        QVERIFY(rig.action("DBConnect")->isChecked());
        for (const char* name : kFive)
            QVERIFY2(!rig.action(name)->isEnabled(), name);
        QVERIFY(rig.window->st.pmode & 16);
        QCOMPARE(pages->count(), before + 1);
        QCOMPARE(pages->currentIndex(), pages->count() - 1);
        QCOMPARE(pages->tabText(pages->count() - 1), QString("DB リストビュー"));
        QCOMPARE(rig.window->statusText(2), QString("DBと接続しました"));

        // Triggering again closes the list, clears bit 16 and removes the page.
        rig.action("DBConnect")->trigger();
        QVERIFY(!rig.commands->dataset().isOpen());
        QVERIFY(!rig.action("DBConnect")->isChecked());
        QVERIFY(!(rig.window->st.pmode & 16));
        QCOMPARE(pages->count(), before);
    }

    void storingTwiceKeepsOneCopy()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        // With ReconnectFlg set, storing opens the list afterwards.
        rig.window->st.ReconnectFlg = true;
        store(rig, "twice", "2024/01/15 09:05:00", "first");
        // Storing disables DBUpdate.
        QVERIFY(!rig.action("DBUpdate")->isEnabled());
        // Reconnect opens the list after storing.
        QVERIFY(rig.commands->dataset().isOpen());
        QCOMPARE(rig.window->statusText(2), QString("DBと接続しました"));
        QCOMPARE(rig.commands->dataset().rowCount(), 1);

        // The same id again replaces the stored message: one row in each table, the new subject,
        // the same file name.
        store(rig, "twice", "2024/01/15 09:05:00", "second");
        QCOMPARE(rig.window->statusText(2), QString("DB更新が完了しました"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 1);
        QCOMPARE(count(rig.commands, "Message_DatTBL"), 1);
        QSqlQuery q(rig.commands->store().database());
        QVERIFY(q.exec("select Message_Subject, Message_FileName from Message_IdxTbl i join "
                       "Message_DatTBL d on d.Message_ID = i.Message_ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("second"));
        QCOMPARE(q.value(1).toString(), QString("twice.eml"));
    }

    void blankMessageIdIsRefused()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        // An id made only of spaces counts as blank; the store refuses it and adds no row.
        store(rig, "   ", "2024/01/15 09:05:00", "blank");
        QCOMPARE(rig.window->statusText(2), QString("このメールデータはDB更新できません"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 0);
    }

    // edit(1) holds the row's own id, so the message counts as already shown. Display then only
    // switches to TabSheet1: no viewer call and no prompt.
    void displayOfShownMessageOnlySwitchesPage()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "shown", "2024/02/01 10:00:00", "shown subject");
        rig.action("DBConnect")->trigger();
        QVERIFY(rig.action("DispMsgDat")->isEnabled());
        rig.window->setPageVisible(FrmPomkari::TabSheet1, true);
        rig.window->edit(1)->setText("shown");
        rig.window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet3);
        rig.action("DispMsgDat")->trigger();
        QVERIFY(rig.viewer.calls.isEmpty());
        QCOMPARE(rig.window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet1));
        QVERIFY(rig.prompts.shown().isEmpty());
    }

    // The viewer is chosen by the file's extension, and ".MSG" in capitals still selects "msg". An
    // empty reader means no viewer is expected.
    void displayReadsTheStoredFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reader");
        QTest::newRow("internet message") << "disp.eml"
                                          << "eml";
        QTest::newRow("outlook item") << "disp.MSG"
                                      << "msg";
        QTest::newRow("other file") << "disp.txt"
                                    << "";
    }

    void displayReadsTheStoredFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, reader);
        StoreRig rig(m_folder, newStore(), rigName());
        const QString file = writeMessageFile(m_folder.path(), name, "disp subject");
        rig.showMessage(file, "disp", "2024/02/01 10:00:00", "disp subject");
        rig.action("DBUpdate")->trigger();
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        rig.action("DBConnect")->trigger();
        // A different id in edit(1), so the stored message is really read back rather than taken
        // as shown.
        rig.window->edit(1)->setText("another");
        rig.action("DispMsgDat")->trigger();
        // The working copy is the app data folder, then mail_dat, then the stored file name, e.g.
        // ".../mail_dat/disp.eml".
        const QString copy = rig.window->st.MyAppDataPath + "/mail_dat/" + name;
        QCOMPARE(rig.window->st.awk_MessageFile, copy);
        if (reader.isEmpty()) {
            QVERIFY(rig.viewer.calls.isEmpty());
            QCOMPARE(rig.prompts.texts("information"), QStringList("メールファイルではありません"));
        } else {
            QCOMPARE(rig.viewer.calls.size(), 1);
            QCOMPARE(rig.viewer.calls[0].kind, reader);
            QCOMPARE(rig.viewer.calls[0].path, copy);
            // The viewer receives exactly the bytes of the file that was stored.
            QCOMPARE(rig.viewer.calls[0].bytes, bytes);
        }
        QVERIFY(!QFile::exists(copy)); // the working copy is gone
        // After a display attempt, even for a file that is not mail, MessageSave is enabled and
        // pmode bit 1 is set.
        QVERIFY(rig.action("MessageSave")->isEnabled());
        QVERIFY(rig.window->st.pmode & 1);
    }

    void displayAfterFailedRetrieveShowsNothing()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "lost", "2024/02/01 10:00:00", "lost data");
        {
            QSqlQuery q(rig.commands->store().database());
            // The index row stays without its data row, so retrieving the message fails.
            QVERIFY(q.exec("delete from Message_DatTBL"));
        }
        // A working copy left from an earlier display must not be shown instead.
        const QString stale = rig.window->st.MyAppDataPath + "/mail_dat/old.eml";
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stale");
        f.close();
        // With no viewer call expected, the failed retrieve must not fall back to this old path.
        rig.window->st.awk_MessageFile = stale;

        rig.action("DBConnect")->trigger();
        rig.window->edit(1)->setText("another");
        rig.action("DispMsgDat")->trigger();
        QVERIFY(rig.viewer.calls.isEmpty());
        // One error prompt, and the status text is cleared.
        QCOMPARE(rig.prompts.texts("error").size(), 1);
        QCOMPARE(rig.window->statusText(2), QString());
    }

    void deletingTheLastMessageDisablesFiveCommands()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "gone", "2024/03/01 08:30:00", "to delete", "Deleter");
        rig.action("DBConnect")->trigger();
        for (const char* name : kFive)
            QVERIFY2(rig.action(name)->isEnabled(), name);

        // Answering No keeps the row and puts the cancel text in the status bar.
        rig.prompts.setNextAnswer(Prompts::Answer::No);
        rig.action("DelMsgDat")->trigger();
        QCOMPARE(rig.window->statusText(2), QString("削除処理をキャンセルしました"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 1);

        rig.prompts.clear();
        rig.prompts.setNextAnswer(Prompts::Answer::Yes);
        rig.action("DelMsgDat")->trigger();
        // Traced: the date stored as "2024/03/01 08:30:00" appears as "2024/03/01 8:30:00", with
        // no leading zero on the hour, and the lines are joined with CRLF.
        QCOMPARE(rig.prompts.texts("confirm"),
                 QStringList("【件名】：to delete\r\n【日時】：2024/03/01 8:30:00\r\n"
                             "【送信者】：Deleter\r\nこのメールデータを削除しますか?"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 0);
        QCOMPARE(count(rig.commands, "Message_DatTBL"), 0);
        // The list stays open after its last row is deleted, but all five row commands turn off.
        QVERIFY(rig.commands->dataset().isOpen());
        for (const char* name : kFive)
            QVERIFY2(!rig.action(name)->isEnabled(), name);
        QCOMPARE(rig.window->statusText(2), QString("メッセージデータを削除しました"));
    }

    void titleClicksShareTheParity()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "m1", "2024/01/01 00:00:00", "one", "bob");
        store(rig, "m2", "2024/01/03 00:00:00", "two", "alice");
        store(rig, "m3", "2024/01/02 00:00:00", "three", "Carol");
        rig.action("DBConnect")->trigger();
        StoredMessageModel& d = rig.commands->dataset();
        // Traced: the dates are m1 01/01, m2 01/03 and m3 01/02, so newest first gives m2, m3, m1.
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m2", "m3", "m1"})); // newest first

        QTableView* grid = rig.commands->listWindow()->grid();
        // Finds the header section whose title is the default title of the field's position in
        // viewFields, and emits sectionClicked as a mouse click would. The test fails if no
        // section matches.
        auto click = [&](const QString& field) {
            QHeaderView* header = grid->horizontalHeader();
            for (int logical = 0; logical < header->count(); ++logical) {
                if (grid->model()->headerData(logical, Qt::Horizontal).toString() ==
                    AppSettings::defaultGridTitle(
                        StoredMessageModel::viewFields().indexOf(field))) {
                    emit header->sectionClicked(logical);
                    return;
                }
            }
            QFAIL("no such column");
        };
        // Traced: the first click (count 1) sorts descending and the order stays as it was; the
        // second click (count 2) gives ascending m1, m3, m2. The third click, on another column,
        // sorts descending again, so srtcnum is 3.
        click("MESSAGE_DATE");
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m2", "m3", "m1"}));
        click("MESSAGE_DATE");
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m1", "m3", "m2"}));
        // The third click of the run sorts descending, whatever the column; case ignored.
        click("SENDER_NAME");
        QCOMPARE(column(d, "SENDER_NAME"), QStringList({"Carol", "bob", "alice"}));
        QCOMPARE(rig.commands->srtcnum, 3u);
    }

    void searchThroughTheDialog()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "q1", "2024/01/10 10:00:00", "月次報告");
        store(rig, "q2", "2024/01/11 10:00:00", "it's here");
        store(rig, "q3", "2024/02/11 10:00:00", "報告");
        ParameterTable& params = rig.window->parameters();
        // The date range covers January 2024 only, and Subject starts out as
        // ParameterTable::DummyData.
        params.setValue("FromDate", "2024/01/01");
        params.setValue("ToDate", "2024/01/31");
        params.setValue("Subject", ParameterTable::DummyData);

        // Searching with the list closed opens it first.
        whenModal<DBSelectFrm>([](DBSelectFrm* d) {
            // q3's subject also matches the wildcard, but its February date falls outside the
            // range, so only q1 is left.
            d->subjectBox()->setEditText("*報告*");
            d->okButton()->click();
        });
        rig.action("DBSelect")->trigger();
        QVERIFY(rig.commands->dataset().isOpen());
        QVERIFY(rig.commands->dataset().isFiltered());
        QCOMPARE(column(rig.commands->dataset(), "MESSAGE_ID"), QStringList({"q1"}));
        // The search opened the list, so DBConnect is checked, and DBSelect is not left checked.
        QVERIFY(rig.action("DBConnect")->isChecked());
        QVERIFY(!rig.action("DBSelect")->isChecked());
        // The accepted subject is written back into the parameters.
        QCOMPARE(params.value("Subject"), QString("*報告*"));
        QCOMPARE(rig.window->pageControl()->currentIndex(), rig.window->pageControl()->count() - 1);

        // A quote is just a character.
        whenModal<DBSelectFrm>([](DBSelectFrm* d) {
            d->subjectBox()->setEditText("it's*");
            d->okButton()->click();
        });
        rig.action("DBSelect")->trigger();
        QCOMPARE(column(rig.commands->dataset(), "MESSAGE_ID"), QStringList({"q2"}));
        QVERIFY(rig.prompts.texts("error").isEmpty());

        // Cancel puts the shown values back, so the parameters keep theirs.
        whenModal<DBSelectFrm>([](DBSelectFrm* d) {
            d->subjectBox()->setEditText("changed");
            // Changes made before Cancel must leave no mark on the parameters or on the filter.
            d->setDateRange(QDate(2020, 1, 1), QDate(2020, 2, 1));
            d->cancelButton()->click();
        });
        rig.action("DBSelect")->trigger();
        QCOMPARE(params.value("Subject"), QString("it's*"));
        QCOMPARE(params.value("FromDate"), QString("2024/01/01"));
        QCOMPARE(params.value("ToDate"), QString("2024/01/31"));
        QCOMPARE(column(rig.commands->dataset(), "MESSAGE_ID"), QStringList({"q2"}));

        // A range the wrong way round is refused and filters nothing.
        whenModal<DBSelectFrm>([](DBSelectFrm* d) {
            // From is after To. The search is refused with an information prompt, and ToDate is
            // reset to today's date in yyyy/MM/dd form.
            d->setDateRange(QDate(2024, 5, 1), QDate(2024, 4, 1));
            d->okButton()->click();
        });
        rig.action("DBSelect")->trigger();
        QCOMPARE(rig.prompts.texts("information"),
                 QStringList("日付範囲がとれません\r\n再度設定してください"));
        QCOMPARE(params.value("ToDate"), QDate::currentDate().toString("yyyy/MM/dd"));

        // Closing the list drops the filter.
        rig.action("DBConnect")->trigger();
        rig.action("DBConnect")->trigger();
        QVERIFY(!rig.commands->dataset().isFiltered());
        QCOMPARE(rig.commands->dataset().rowCount(), 3);
    }

    // andChoice 0 is "or" and 1 is "and"; each "\n" is typed as Enter. Traced: "invoice\n" finds
    // only k1, while "invoice\n\n", with a further empty line, finds all three newest first. An
    // empty line between keywords also finds all three under "or", but not under "and".
    void keywordFollowedByEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("andChoice");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("keyword, Enter, or") << "invoice\n" << 0 << QStringList{"k1"};
        QTest::newRow("keyword, Enter, Enter, or") << "invoice\n\n"
                                                   << 0 << QStringList{"k3", "k2", "k1"};
        QTest::newRow("two keywords, Enter, or") << "invoice\nreport\n"
                                                 << 0 << QStringList{"k2", "k1"};
        QTest::newRow("empty line between, or")
            << "invoice\n\nreport" << 0 << QStringList{"k3", "k2", "k1"};
        QTest::newRow("empty line between, and") << "body\n\ninvoice\n" << 1 << QStringList{"k1"};
    }

    void keywordFollowedByEnter()
    {
        QFETCH(QString, typed);
        QFETCH(int, andChoice);
        QFETCH(QStringList, ids);
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "k1", "2024/01/10 10:00:00", "invoice");
        store(rig, "k2", "2024/01/11 10:00:00", "report");
        store(rig, "k3", "2024/01/12 10:00:00", "other");
        ParameterTable& params = rig.window->parameters();
        params.setValue("FromDate", "2024/01/01");
        params.setValue("ToDate", "2024/01/31");
        // Sets the and/or choice the dialog starts with.
        rig.window->settings().dSelctRGroup1 = andChoice;
        whenModal<DBSelectFrm>([typed](DBSelectFrm* d) {
            d->memo()->clear();
            d->memo()->setFocus();
            // Typed as a user types it: each line break is the Enter key.
            const QStringList lines = typed.split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(d->memo(), Qt::Key_Return);
                QTest::keyClicks(d->memo(), lines.at(i));
            }
            // Checks that typing produced exactly the intended text, so the outcome depends only
            // on the memo's content.
            QCOMPARE(d->memo()->toPlainText(), typed);
            d->okButton()->click();
        });
        rig.action("DBSelect")->trigger();
        QCOMPARE(column(rig.commands->dataset(), "MESSAGE_ID"), ids);
    }

    void openingTheStorePutsBackForcedWritesAfterAKilledImport()
    {
        // A store an import left with forced writes off when it was killed.
        const QString path = newStore();
        QCOMPARE(ForcedWrites::isOn(path), std::optional<bool>(false));
        // The marker sits at a path derived from the store; opening the store with it present must
        // turn forced writes on and delete it.
        const QString marker = ForcedWrites::importMarker(path);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        StoreRig rig(m_folder, path, rigName());
        QVERIFY(rig.commands->store().isOpen());
        QCOMPARE(ForcedWrites::isOn(path), std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(marker));
    }

    void storeHeldByAnotherProgramIsSaid()
    {
        const QString path = newStore();
        {
            // The holder keeps the store open from outside, so the rig cannot open it. It shows an
            // information prompt built for this path and leaves DBConnect disabled.
            StoreHolder holder(path);
            QVERIFY(holder.isHolding());
            StoreRig rig(m_folder, path, rigName());
            QVERIFY(!rig.commands->store().isOpen());
            QCOMPARE(rig.prompts.texts("information"),
                     QStringList(DmLdb::heldByAnotherProgramMessage(path)));
            QVERIFY(
                rig.prompts.texts("information").first().contains("別のプログラムが開いています"));
            QVERIFY(!rig.action("DBConnect")->isEnabled());
        }
        // Once the other program lets go, the store opens without a word.
        StoreRig rig(m_folder, path, rigName());
        QVERIFY(rig.commands->store().isOpen());
        QVERIFY(rig.prompts.texts("information").isEmpty());
    }

    void endOfTheListIsTheOldestMessage_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("byDrag");
        QTest::newRow("Ctrl+End") << true << false;
        QTest::newRow("scroll bar dragged to the end") << false << true;
        QTest::newRow("scroll bar scrolled to the end") << false << false;
    }

    void endOfTheListIsTheOldestMessage()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, byDrag);
        // More rows than the model reads at once, so the list opens partly read, as the check
        // below confirms.
        constexpr int kMessages = 2000;
        const QString path = newStore();
        fillStore(path, kMessages);
        StoreRig rig(m_folder, path, rigName());
        // The scroll bar and the key handling need a real, exposed window of fixed size.
        rig.window->resize(900, 600);
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        rig.action("DBConnect")->trigger();
        StoredMessageModel& d = rig.commands->dataset();
        DBListFrm* list = rig.commands->listWindow();
        QTableView* grid = list->grid();
        QVERIFY(d.rowCount() < kMessages);
        // Starts at the top, so Ctrl+End has a real move to make.
        list->setCurrentRow(0);

        // The window answers while the rest is read.
        int ticks = 0;
        // A zero-interval timer counts turns of the event loop while the rest of the rows are
        // read.
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(0);
        QScrollBar* bar = grid->verticalScrollBar();
        if (byKey) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        } else if (!byDrag) {
            // The scroll bar's own "scroll to the bottom" (its menu, or the End key on it).
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
        } else {
            // Drag the handle from where it is to the bottom end of the bar.
            QStyleOptionSlider option;
            // The option mirrors the bar's current state, so the style returns the handle
            // rectangle where it is drawn.
            option.initFrom(bar);
            option.orientation = Qt::Vertical;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.subControls = QStyle::SC_All;
            const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                              QStyle::SC_ScrollBarSlider, bar);
            QVERIFY(handle.isValid());
            const QPoint from = handle.center();
            QTest::mousePress(bar, Qt::LeftButton, {}, from);
            // Moves in 20-pixel steps to 20 pixels below the bar, so the drag passes the end
            // whatever the handle's size.
            for (int y = from.y(); y <= bar->height() + 20; y += 20)
                QTest::mouseMove(bar, QPoint(from.x(), y));
            // The drag alone has reached the maximum before the button is released.
            QCOMPARE(bar->value(), bar->maximum());
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(from.x(), bar->height() + 20));
        }
        // Right after reaching the end the rows are still incomplete and the fetch to the end is
        // running, i.e. reading happens between event-loop turns.
        QVERIFY(d.rowCount() < kMessages);
        QVERIFY(list->isFetchingToEnd());
        QTRY_COMPARE_WITH_TIMEOUT(d.rowCount(), kMessages, 30000);
        QTRY_VERIFY(!list->isFetchingToEnd());
        // Traced: 2000 rows take 2000 / BatchSize batches, and the timer must have fired more than
        // half that many times, so the loop kept turning during the read.
        QVERIFY2(ticks > kMessages / StoredMessageModel::BatchSize / 2,
                 qPrintable(QString::number(ticks)));
        // Newest first, so the last of the 2000 rows is the oldest message, "<m0@x>".
        QCOMPARE(d.row(kMessages - 1).MESSAGE_ID, QString("<m0@x>"));
        // The bar follows its growing maximum until it rests at the end.
        QTRY_COMPARE(bar->value(), bar->maximum());
        if (byKey)
            QCOMPARE(list->currentRow(), kMessages - 1);
        QVERIFY(rig.prompts.texts("error").isEmpty());
    }

    void deleteQuestionDefaultsToYes()
    {
        // The real message box: Enter takes its default button.
        DialogPrompts dialogs;
        const QString path = newStore();
        // The rig gets the real DialogPrompts, so a real message box appears.
        StoreRig rig(m_folder, path, rigName(), true, &dialogs);
        dialogs.setParent(rig.window.get());
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        store(rig, "del1", "2024/03/01 08:30:00", "to delete", "Deleter");
        rig.action("DBConnect")->trigger();
        QString shown;
        bool yesIsDefault = false;
        // Records the box's text and whether Yes is its default, then presses Enter on it.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            QTest::keyClick(box, Qt::Key_Return);
        });
        rig.action("DelMsgDat")->trigger();
        QVERIFY(shown.endsWith("このメールデータを削除しますか?"));
        QVERIFY(yesIsDefault);
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 0);
        QCOMPARE(rig.window->statusText(2), QString("メッセージデータを削除しました"));
    }

    void damagedStoreSaysTheListIsIncomplete()
    {
        const QString path = newStore();
        // 3000 rows, then the file is cut in half, so reading the list hits the damage.
        fillStore(path, 3000);
        QVERIFY(cutToHalf(path));
        StoreRig rig(m_folder, path, rigName());
        DBListFrm* list = rig.commands->listWindow();
        rig.action("DBConnect")->trigger();
        // The model flags the read error, and the list shows its notice.
        QVERIFY(rig.commands->dataset().hasReadError());
        QVERIFY(!list->readErrorNotice()->isHidden());
        QVERIFY(list->readErrorNotice()->text().contains("すべてではない可能性があります"));
        // The error prompt is waited for, since it is not checked until the event loop has run.
        QTRY_COMPARE(rig.prompts.texts("error").size(), 1);
        QVERIFY(rig.prompts.texts("error").first().startsWith(
            "DB を読み込めませんでした。一覧の行はすべてではない可能性があります。\r\n"));
        // Closing and opening the list again reads again, and says so again.
        rig.action("DBConnect")->trigger();
        // After closing, the notice is hidden again.
        QVERIFY(list->readErrorNotice()->isHidden());
    }

    void exportCopiesTheStoredFile()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        const QString file = store(rig, "exp", "2024/01/15 09:05:00", "見積の件");
        // The folder path ends in "/" here, while initialDir below is expected without it.
        rig.window->settings().pomkariPath = m_folder.path() + "/";
        // Starting from DummyData, the export falls back to "[Subject]_[DateTime]" and stores that
        // pattern.
        rig.window->parameters().setValue("ExpFileName", ParameterTable::DummyData);
        rig.action("DBConnect")->trigger();
        const QString target = m_folder.filePath("exported.eml");
        rig.prompts.setNextFileName(target);
        rig.action("ExprtMsgFile")->trigger();
        const Prompts::FileDialog& dialog = rig.prompts.lastDialog();
        // Traced: subject "見積の件" plus date "2024/01/15 09:05:00" gives "_202401150905", and the
        // stored file's extension follows.
        QCOMPARE(dialog.fileName, QString("見積の件_202401150905.eml"));
        QCOMPARE(dialog.filter, QString("emlファイル (*.eml)|*.eml"));
        QCOMPARE(dialog.defaultExt, QString("eml"));
        QCOMPARE(dialog.initialDir, m_folder.path());
        QCOMPARE(rig.window->parameters().value("ExpFileName"), QString("[Subject]_[DateTime]"));
        QCOMPARE(rig.window->statusText(2), QString("保存完了"));
        QFile a(file), b(target);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The exported file matches the original byte for byte.
        QCOMPARE(b.readAll(), a.readAll());
        // The working copy used for the export is gone afterwards.
        QVERIFY(!QFile::exists(rig.window->st.awk_MessageFile));
    }

    /** The list menu's item that writes every row into a mailbox. */
    static QAction* listExportItem(StoreRig& rig)
    {
        // Looks the item up by its object name; returns nullptr if it is not in the menu.
        for (QAction* a : rig.commands->listMenu()->actions())
            if (a->objectName() == QLatin1String(ListMailExport::kObjectName))
                return a;
        return nullptr;
    }

    /** Right-clicks the list's grid and clicks the item in the menu that opens. */
    static bool chooseListExport(StoreRig& rig)
    {
        QTableView* grid = rig.commands->listWindow()->grid();
        // Aims at the centre of the first cell and sends a mouse context-menu event to the grid's
        // viewport.
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QMenu* menu = rig.commands->listMenu();
        // Gives the menu up to 2 seconds to appear.
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
            return false;
        QAction* item = listExportItem(rig);
        // A missing or disabled item closes the menu and reports false, so the caller's QVERIFY
        // fails cleanly.
        if (!item || !item->isEnabled()) {
            menu->hide();
            return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return true;
    }

    // Returns the contents of every file in the folder, sorted, so the comparison ignores file
    // names and order.
    static QList<QByteArray> filesIn(const QString& dir)
    {
        QList<QByteArray> list;
        for (const QString& name : QDir(dir).entryList(QDir::Files)) {
            QFile f(QDir(dir).filePath(name));
            f.open(QIODevice::ReadOnly);
            list << f.readAll();
        }
        std::sort(list.begin(), list.end());
        return list;
    }

    void listExportWritesEveryRow_data()
    {
        QTest::addColumn<bool>("maildir");
        QTest::newRow("Maildir") << true;
        QTest::newRow("mbox") << false;
    }

    void listExportWritesEveryRow()
    {
        QFETCH(bool, maildir);
        StoreRig rig(m_folder, newStore(), rigName());
        // AutoView off, so opening the list does not display a message by itself.
        rig.window->parameters().setValue("AutoView", "0");
        QList<QByteArray> stored;
        const char* const dates[] = {"2024/01/15 09:05:00", "2024/02/01 10:00:00",
                                     "2024/03/01 11:00:00"};
        for (int i = 0; i < 3; ++i) {
            const QString id = QStringLiteral("le%1").arg(i);
            // The body has a line starting "From " and one starting ">From ", which an mbox must
            // quote so they are not read as message starts.
            const QByteArray bytes = "From: Sender <sender@example.org>\r\nSubject: s" +
                                     QByteArray::number(i) + "\r\nMessage-ID: <" + id.toUtf8() +
                                     "@example.org>\r\n\r\nFrom here on\r\n>From there\r\n";
            const QString file = m_folder.filePath(id + QStringLiteral(".eml"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            f.close();
            rig.showMessage(file, id, QString::fromLatin1(dates[i]), QStringLiteral("s%1").arg(i));
            rig.action("DBUpdate")->trigger();
            stored << bytes;
        }
        // Sorted, as filesIn and the mbox parse below are, so the comparison does not depend on
        // export order.
        std::sort(stored.begin(), stored.end());

        QAction* item = listExportItem(rig);
        QVERIFY(item);
        // The item stays disabled until a list is open.
        QVERIFY(!item->isEnabled()); // no list open yet
        rig.action("DBConnect")->trigger();
        QVERIFY(item->isEnabled());

        const QString target = m_folder.filePath(rigName() + (maildir ? "-Maildir" : ".mbox"));
        // The first question picks the format: Yes gives a Maildir folder and No an mbox file; the
        // name prompt that follows gets the target.
        rig.prompts.setNextAnswer(maildir ? Prompts::Answer::Yes : Prompts::Answer::No);
        if (maildir)
            rig.prompts.setNextFolder(target);
        else
            rig.prompts.setNextFileName(target);
        QVERIFY(chooseListExport(rig));

        // One confirm question giving the count, no errors, and the count in both the status bar
        // and the final information prompt together with the target.
        QCOMPARE(rig.prompts.texts("confirm").size(), 1);
        QVERIFY(rig.prompts.texts("confirm").first().contains("3 通"));
        QVERIFY2(rig.prompts.texts("error").isEmpty(), qPrintable(rig.prompts.texts().join('|')));
        QCOMPARE(rig.window->statusText(2), QString("書き出し 3 通"));
        QCOMPARE(rig.prompts.texts("information"), QStringList("書き出し 3 通\r\n" + target));
        if (maildir) {
            // Every message lands in cur unchanged, and tmp is left empty.
            QCOMPARE(filesIn(target + "/cur"), stored);
            QVERIFY(QDir(target + "/tmp").isEmpty());
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QList<QByteArray> messages;
            // A line starting "From " opens a new message. Any such line in a body would split it
            // and break the comparison, so the body lines must arrive quoted. A quoted line loses
            // one ">", so ">>From there" becomes ">From there" again.
            for (QByteArray part : f.readAll().split('\n')) {
                if (part.startsWith("From ")) {
                    messages << QByteArray();
                    continue;
                }
                if (part.startsWith(">") && part.contains("From "))
                    part.remove(0, 1);
                // split removed the '\n', so it is put back on each line.
                messages.last() += part + '\n';
            }
            // Away with the empty line after each message (the messages end in CRLF).
            for (QByteArray& m : messages)
                while (m.endsWith('\n') && !m.endsWith("\r\n"))
                    m.chop(1);
            std::sort(messages.begin(), messages.end());
            QCOMPARE(messages, stored);
        }

        // An existing mbox file is not replaced: a clear error, the file as it was.
        const QString existing = m_folder.filePath(rigName() + ".mbox");
        QFile e(existing);
        QVERIFY(e.open(QIODevice::WriteOnly) && e.write("kept\n") == 5);
        e.close();
        rig.prompts.clear();
        rig.prompts.setNextAnswer(Prompts::Answer::No);
        rig.prompts.setNextFileName(existing);
        // Triggered directly, without the context menu.
        item->trigger();
        QCOMPARE(rig.prompts.texts("error").size(), 1);
        QVERIFY(rig.prompts.texts("error").first().contains("already exists"));
        QCOMPARE(rig.window->statusText(2), QString("書き出しできませんでした"));
        QVERIFY(e.open(QIODevice::ReadOnly));
        QCOMPARE(e.readAll(), QByteArray("kept\n"));

        // Cancelling the question writes nothing.
        rig.prompts.clear();
        rig.prompts.setNextAnswer(Prompts::Answer::Cancel);
        item->trigger();
        // Cancelling leaves the confirm question as the only prompt recorded.
        QCOMPARE(rig.prompts.texts(), QStringList(rig.prompts.texts("confirm")));
    }

    void listExportShowsProgressAndStopsOnCancel()
    {
        const QString path = newStore();
        // 20000 rows, so the export is still running when cancel is clicked.
        fillStore(path, 20000);
        StoreRig rig(m_folder, path, rigName());
        rig.window->parameters().setValue("AutoView", "0");
        rig.action("DBConnect")->trigger();
        const QString target = m_folder.filePath(rigName() + "-Maildir");
        rig.prompts.setNextAnswer(Prompts::Answer::Yes);
        rig.prompts.setNextFolder(target);
        int shownMaximum = -1;
        // Checks the progress dialog's maximum, name and cancel label, then clicks cancel as soon
        // as the dialog shows.
        whenModal<QProgressDialog>([&](QProgressDialog* progress) {
            shownMaximum = progress->maximum();
            QCOMPARE(progress->objectName(), QString(ListMailExport::kProgressName));
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QString("中止"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(chooseListExport(rig));
        QCOMPARE(shownMaximum, 20000);
        QVERIFY2(timer.elapsed() < 60000, "the export did not stop when cancelled");
        // What was written before the cancel is kept, whole.
        const QString status = rig.window->statusText(2);
        QVERIFY2(status.endsWith("、中止しました"), qPrintable(status));
        // Traced: a status of "書き出し 123 通、中止しました" yields 123.
        const int written =
            QRegularExpression("書き出し (\\d+) 通").match(status).captured(1).toInt();
        QVERIFY2(written > 0 && written < 20000, qPrintable(status));
        // cur holds exactly the reported number of files and tmp is empty, so no message is left
        // half-written.
        QCOMPARE(QDir(target + "/cur").entryList(QDir::Files).size(), written);
        QVERIFY(QDir(target + "/tmp").isEmpty());
    }

    // Traced from the rows: going larger, 9 becomes 10 and 10 becomes 11, but 20 becomes 22; going
    // smaller, 8 becomes 7 but 11 becomes 9; size 1 does not shrink.
    void listFontSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("larger");
        QTest::addColumn<int>("expected");
        QTest::newRow("10 larger") << 10 << true << 11;
        QTest::newRow("11 smaller") << 11 << false << 9;
        QTest::newRow("9 larger") << 9 << true << 10;
        QTest::newRow("8 smaller") << 8 << false << 7;
        QTest::newRow("1 smaller stays") << 1 << false << 1;
        QTest::newRow("20 larger") << 20 << true << 22;
    }

    void listFontSize()
    {
        QFETCH(int, size);
        QFETCH(bool, larger);
        QFETCH(int, expected);
        QCOMPARE(larger ? StoreCommands::largerFontSize(size)
                        : StoreCommands::smallerFontSize(size),
                 expected);
    }

    void listMenuFollowsCommands()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "menu", "2024/01/15 09:05:00", "menu");
        rig.window->parameters().setValue("AutoView", "0");
        rig.action("DBConnect")->trigger();
        QStringList captions;
        // Separators are recorded as "-" so the menu's layout can be compared as text.
        for (QAction* a : rig.commands->listMenu()->actions())
            captions << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(captions,
                 QStringList({"メッセージの表示 (&R)", "メッセージファイルのエクスポート (&T)",
                              "一覧のメールを書き出し (&M)...", "-", "メッセージの削除 (&D)", "-",
                              "フォントサイズ (&S) - 縮小", "フォントサイズ (&L) - 拡大"}));
        QCOMPARE(rig.action("DispMsgDat")->shortcut(), QKeySequence("Ctrl+R"));
        rig.window->st.DBLstFrmFontSize = 11;
        // Item 6 is the smaller-size item; 11 becomes 9 in both the saved size and the list.
        rig.commands->listMenu()->actions().at(6)->trigger();
        QCOMPARE(rig.window->st.DBLstFrmFontSize, 9);
        QCOMPARE(rig.commands->listWindow()->fontSize(), 9);

        // With the automatic view the three shortcuts are removed.
        rig.action("DBConnect")->trigger();
        rig.window->parameters().setValue("AutoView", "1");
        rig.window->parameters().setValue("WaitTime", "0");
        rig.action("DBConnect")->trigger();
        QVERIFY(rig.action("DispMsgDat")->shortcut().isEmpty());
        QVERIFY(rig.action("DelMsgDat")->shortcut().isEmpty());
        QVERIFY(rig.action("ExprtMsgFile")->shortcut().isEmpty());
    }

    void automaticDisplayOnRowChange()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "a1", "2024/01/01 10:00:00", "older");
        store(rig, "a2", "2024/01/02 10:00:00", "newer");
        ParameterTable& params = rig.window->parameters();
        params.setValue("AutoView", "1");
        params.setValue("WaitTime", "x");
        // Marks the newer message, a2, as the one shown.
        rig.window->edit(1)->setText("a2");
        rig.action("DBConnect")->trigger();
        // The first row is current at once; a WaitTime that is no number stops the display.
        QCOMPARE(rig.prompts.texts("error"), QStringList("'x' is not a valid integer value"));
        QVERIFY(rig.viewer.calls.isEmpty());

        params.setValue("WaitTime", "0");
        // Enabled by hand, so the automatic display can be seen turning it off.
        rig.action("DBUpdate")->setEnabled(true);
        // Row 1 is the older message, a1, and with WaitTime 0 it is displayed at once.
        rig.commands->listWindow()->setCurrentRow(1);
        QCOMPARE(rig.viewer.calls.size(), 1);
        QVERIFY(rig.viewer.calls[0].path.endsWith("/mail_dat/a1.eml"));
        QVERIFY(!rig.action("DBUpdate")->isEnabled());

        // Without the automatic view a row change shows nothing; a double click does.
        params.setValue("AutoView", "0");
        rig.commands->listWindow()->setCurrentRow(0);
        QCOMPARE(rig.viewer.calls.size(), 1);
        QTableView* grid = rig.commands->listWindow()->grid();
        // With a1 marked as shown, the current row a2 is not taken as shown, so the double click
        // really displays it.
        rig.window->edit(1)->setText("a1");
        emit grid->doubleClicked(grid->currentIndex());
        QCOMPARE(rig.viewer.calls.size(), 2);
        QVERIFY(rig.viewer.calls[1].path.endsWith("/mail_dat/a2.eml"));
    }

    void settingsWrittenBackOnClose()
    {
        const QString path = newStore();
        StoreRig rig(m_folder, path, rigName());
        rig.window->settings().gridColumns[3].width = 120;
        rig.window->settings().gridColumns[8].visible = false;
        // The column settings are applied before the list opens, and the open list must keep them.
        rig.commands->listWindow()->applyColumns(rig.window->settings().gridColumns);
        rig.action("DBConnect")->trigger();
        QTableView* grid = rig.commands->listWindow()->grid();
        QCOMPARE(grid->horizontalHeader()->sectionSize(3), 120);
        QVERIFY(grid->horizontalHeader()->isSectionHidden(8));
        // Column 0 is hidden even though its setting was not changed here.
        QVERIFY(grid->horizontalHeader()->isSectionHidden(0));
        QCOMPARE(grid->model()->headerData(7, Qt::Horizontal).toString(), QString("題目"));
        // A resize by the user, which saving must record.
        grid->horizontalHeader()->resizeSection(4, 150);

        rig.window->settings().server = "changed";
        // Saving writes the grid's widths and visibility back into the settings, empties server
        // and sets dbPath to the open store.
        emit rig.window->aboutToSave();
        const AppSettings& s = rig.window->settings();
        QCOMPARE(s.gridColumns[3].width, 120);
        QCOMPARE(s.gridColumns[4].width, 150);
        QVERIFY(!s.gridColumns[8].visible);
        QVERIFY(s.gridColumns[1].visible);
        QCOMPARE(s.gridColumns[7].fieldName, QString("MESSAGE_SUBJECT"));
        QCOMPARE(s.server, QString());
        QCOMPARE(s.dbPath, path);
        // The semaphore file goes at shutdown.
        QVERIFY(!QFile::exists(QFileInfo(path).absolutePath() + "/Semafore"));
    }

    void floatingListDocksBackOnClose()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        rig.window->show();
        rig.action("DBConnect")->trigger();
        DBListFrm* list = rig.commands->listWindow();
        // Floating sets pmode bit 256.
        list->setFloating(true);
        QVERIFY(rig.window->st.pmode & 256);
        // Closing a floating list is refused; it docks back instead, bit 256 is cleared and its
        // page becomes current.
        QVERIFY(!list->close());
        QVERIFY(!list->isFloating());
        QVERIFY(!(rig.window->st.pmode & 256));
        QCOMPARE(rig.window->pageControl()->currentWidget(), list->page());
    }
};

// The five commands that deleting the last row and opening an empty store turn off, and that
// opening a list with rows turns on.
const char* const StoreCommandsTest::kFive[5] = {"DBSelect", "DispMsgDat", "DelMsgDat",
                                                 "ExprtMsgFile", "SetListFontSize"};

QTEST_MAIN(StoreCommandsTest)
#include "tst_storecommands.moc"
