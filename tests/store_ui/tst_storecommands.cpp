#include "StoreUiFixture.h"

#include "shell/ParameterTable.h"
#include "shell/SideFiles.h"
#include "store/ui/DBListFrm.h"
#include "store/ui/ExportName.h"
#include "store/ui/ListDataset.h"

#include <QAction>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

/** The store commands driven through the real main window on a real embedded store. */
class StoreCommandsTest : public QObject
{
    Q_OBJECT

private:
    StoreUiFolder m_folder;
    int m_next = 0;
    std::unique_ptr<StoreRig> m_filterRig;

    QString newStore() { return m_folder.createStore(QStringLiteral("s%1").arg(++m_next)); }
    QString rigName() { return QStringLiteral("w%1").arg(++m_next); }

    static int count(StoreCommands* c, const QString& table)
    {
        QSqlQuery q(c->store().database());
        q.exec(QStringLiteral("select count(*) from ") + table);
        q.next();
        return q.value(0).toInt();
    }

    static QStringList column(ListDataset& d, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < d.rowCount(); ++r)
            out << d.value(r, field).toString();
        return out;
    }

    /** Stores one message through "DB更新" and returns its file. */
    QString store(StoreRig& rig, const QString& id, const QString& date, const QString& subject,
                  const QString& sender = QStringLiteral("Sender"))
    {
        const QString file =
            writeMessageFile(m_folder.path(), id + QStringLiteral(".eml"), subject.toUtf8());
        rig.showMessage(file, id, date, subject, sender);
        rig.action("DBUpdate")->trigger();
        return file;
    }

    static const char* const kFive[5];

private slots:
    void cleanupTestCase() { m_filterRig.reset(); }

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
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        StoreRig rig(m_folder, path, rigName());
        QCOMPARE(rig.window->windowTitle(), QString("Pomkari"));
        QVERIFY(!rig.action("DBConnect")->isEnabled());
        QVERIFY(!rig.action("DBSelect")->isEnabled());
        QCOMPARE(SideFiles::readTitle(rig.window->st.MyAppDataPath + "/$FormTitle.txt"),
                 QString("Pomkari"));
    }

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

        rig.action("DBConnect")->trigger();
        QVERIFY(!rig.commands->dataset().isOpen());
        QVERIFY(!rig.action("DBConnect")->isChecked());
        QVERIFY(!(rig.window->st.pmode & 16));
        QCOMPARE(pages->count(), before);
    }

    void storingTwiceKeepsOneCopy()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        rig.window->st.ReconnectFlg = true;
        store(rig, "twice", "2024/01/15 09:05:00", "first");
        QVERIFY(!rig.action("DBUpdate")->isEnabled());
        // Reconnect opens the list after storing.
        QVERIFY(rig.commands->dataset().isOpen());
        QCOMPARE(rig.window->statusText(2), QString("DBと接続しました"));
        QCOMPARE(rig.commands->dataset().rowCount(), 1);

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
        store(rig, "   ", "2024/01/15 09:05:00", "blank");
        QCOMPARE(rig.window->statusText(2), QString("このメールデータはDB更新できません"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 0);
    }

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

    void displayReadsTheStoredFile()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        const QString file = store(rig, "disp", "2024/02/01 10:00:00", "disp subject");
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        rig.action("DBConnect")->trigger();
        rig.window->edit(1)->setText("another");
        rig.action("DispMsgDat")->trigger();
        QCOMPARE(rig.viewer.calls.size(), 1);
        QCOMPARE(rig.viewer.calls[0].kind, QString("eml"));
        QCOMPARE(rig.viewer.calls[0].path, rig.window->st.MyAppDataPath + "/mail_dat/disp.eml");
        QCOMPARE(rig.viewer.calls[0].bytes, bytes);
        QVERIFY(!QFile::exists(rig.viewer.calls[0].path)); // the working copy is gone
        QVERIFY(rig.action("MessageSave")->isEnabled());
        QVERIFY(rig.window->st.pmode & 1);
    }

    void displayAfterFailedRetrieveShowsNothing()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        store(rig, "lost", "2024/02/01 10:00:00", "lost data");
        {
            QSqlQuery q(rig.commands->store().database());
            QVERIFY(q.exec("delete from Message_DatTBL"));
        }
        // A working copy left from an earlier display must not be shown instead.
        const QString stale = rig.window->st.MyAppDataPath + "/mail_dat/old.eml";
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stale");
        f.close();
        rig.window->st.awk_MessageFile = stale;

        rig.action("DBConnect")->trigger();
        rig.window->edit(1)->setText("another");
        rig.action("DispMsgDat")->trigger();
        QVERIFY(rig.viewer.calls.isEmpty());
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

        rig.prompts.setNextAnswer(Prompts::Answer::No);
        rig.action("DelMsgDat")->trigger();
        QCOMPARE(rig.window->statusText(2), QString("削除処理をキャンセルしました"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 1);

        rig.prompts.clear();
        rig.prompts.setNextAnswer(Prompts::Answer::Yes);
        rig.action("DelMsgDat")->trigger();
        QCOMPARE(rig.prompts.texts("confirm"),
                 QStringList("【件名】：to delete\r\n【日時】：2024/03/01 8:30:00\r\n"
                             "【送信者】：Deleter\r\nこのメールデータを削除しますか?"));
        QCOMPARE(count(rig.commands, "Message_IdxTbl"), 0);
        QCOMPARE(count(rig.commands, "Message_DatTBL"), 0);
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
        ListDataset& d = rig.commands->dataset();
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m2", "m3", "m1"})); // newest first

        QTableView* grid = rig.commands->listWindow()->grid();
        auto click = [&](const QString& field) {
            QHeaderView* header = grid->horizontalHeader();
            for (int logical = 0; logical < header->count(); ++logical) {
                if (grid->model()->headerData(logical, Qt::Horizontal).toString() ==
                    AppSettings::defaultGridTitle(ListDataset::fields().indexOf(field))) {
                    emit header->sectionClicked(logical);
                    return;
                }
            }
            QFAIL("no such column");
        };
        click("MESSAGE_DATE");
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m2", "m3", "m1"}));
        click("MESSAGE_DATE");
        QCOMPARE(column(d, "MESSAGE_ID"), QStringList({"m1", "m3", "m2"}));
        // The third click of the run sorts descending, whatever the column; case ignored.
        click("SENDER_NAME");
        QCOMPARE(column(d, "SENDER_NAME"), QStringList({"Carol", "bob", "alice"}));
        QCOMPARE(rig.commands->srtcnum, 3u);
    }

    void filterMeaning_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<bool>("andJoin");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        const QDate end(2024, 3, 31);
        const QStringList all = {"f1", "f2", "f3", "f4", "f5", "f6"};
        QTest::newRow("asterisk-all") << "*"
                                      << "" << QStringList() << false << end << all;
        QTest::newRow("exact") << "abc"
                               << "" << QStringList() << false << end << QStringList({"f1"});
        QTest::newRow("one-char") << "a?c"
                                  << "" << QStringList() << false << end << QStringList({"f1"});
        QTest::newRow("case-counts") << "ABC*"
                                     << "" << QStringList() << false << end << QStringList();
        QTest::newRow("prefix") << "abc*"
                                << "" << QStringList() << false << end << QStringList({"f1", "f2"});
        QTest::newRow("quote") << "it's"
                               << "" << QStringList() << false << end << QStringList({"f3"});
        QTest::newRow("sender") << ""
                                << "*'*" << QStringList() << false << end << QStringList({"f4"});
        QTest::newRow("upper-date-0000") << ""
                                         << "" << QStringList() << false << QDate(2024, 3, 10)
                                         << QStringList({"f1", "f2", "f5"});
        QTest::newRow("empty-line-or")
            << ""
            << "" << QStringList({"zzz", "", "yyy"}) << false << end << all;
        QTest::newRow("empty-line-and")
            << ""
            << "" << QStringList({"請求", "", "見積"}) << true << end << QStringList({"f5"});
        QTest::newRow("or") << ""
                            << "" << QStringList({"請求", "見積"}) << false << end
                            << QStringList({"f5", "f6"});
        QTest::newRow("blank-inside")
            << ""
            << "" << QStringList({"会議 資料"}) << false << end << QStringList({"f2"});
        QTest::newRow("ideographic-blank")
            << ""
            << "" << QStringList({"会議\u3000資料"}) << false << end << QStringList({"f2"});
    }

    void filterMeaning()
    {
        QFETCH(QString, subject);
        QFETCH(QString, sender);
        QFETCH(QStringList, body);
        QFETCH(bool, andJoin);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);

        if (!m_filterRig) {
            m_filterRig = std::make_unique<StoreRig>(m_folder, newStore(), rigName());
            StoreRig* rig = m_filterRig.get();
            struct Row
            {
                const char* id;
                const char* date;
                const char* subject;
                const char* sender;
                const char* body;
            };
            const Row rows[] = {
                {"f1", "2024/03/01 12:00:00", "abc", "s", "plain"},
                {"f2", "2024/03/02 12:00:00", "abcd", "s", "会議の資料です"},
                {"f3", "2024/03/20 12:00:00", "it's", "s", "x"},
                {"f4", "2024/03/21 12:00:00", "", "O'Brien", "資料 会議"},
                {"f5", "2024/03/10 00:00:00", "q", "s", "請求と見積"},
                {"f6", "2024/03/10 10:00:00", "q", "s", "見積だけ"},
            };
            for (const Row& r : rows) {
                const QString file =
                    writeMessageFile(m_folder.path(), QString::fromUtf8(r.id) + ".eml", "x");
                rig->showMessage(file, r.id, r.date, QString::fromUtf8(r.subject),
                                 QString::fromUtf8(r.sender));
                rig->window->editor()->setPlainText(QString::fromUtf8(r.body));
                rig->action("DBUpdate")->trigger();
            }
        }
        StoreRig* rig = m_filterRig.get();
        ListDataset& d = rig->commands->dataset();
        QVERIFY(d.open());
        SearchCriteria c;
        c.from = QDate(2024, 1, 1);
        c.to = to;
        c.subject = subject;
        c.sender = sender;
        c.bodyLines = body;
        c.andJoin = andJoin;
        QString error;
        QVERIFY2(d.setFilter(c, &error), qPrintable(error));
        QStringList ids = column(d, "MESSAGE_ID");
        ids.sort();
        QCOMPARE(ids, expected);
        d.clearFilter();
    }

    void exportNameTemplate_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << "[Subject]_[DateTime]"
                                 << "見積の件_202401150905.eml";
        QTest::newRow("lower-date") << "[subject]_[date]"
                                    << "見積の件_20240115.eml";
        QTest::newRow("lower-datetime-stays") << "[datetime]"
                                              << "[datetime].eml";
        QTest::newRow("empty") << ""
                               << "abc.eml";
    }

    void exportNameTemplate()
    {
        QFETCH(QString, templ);
        QFETCH(QString, expected);
        QCOMPARE(
            ExportName::fileName(templ, "見積の件", QDateTime({2024, 1, 15}, {9, 5}), "abc.eml"),
            expected);
    }

    void exportCopiesTheStoredFile()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        const QString file = store(rig, "exp", "2024/01/15 09:05:00", "見積の件");
        rig.window->settings().pomkariPath = m_folder.path() + "/";
        rig.window->parameters().setValue("ExpFileName", ParameterTable::DummyData);
        rig.action("DBConnect")->trigger();
        const QString target = m_folder.filePath("exported.eml");
        rig.prompts.setNextFileName(target);
        rig.action("ExprtMsgFile")->trigger();
        const Prompts::FileDialog& dialog = rig.prompts.lastDialog();
        QCOMPARE(dialog.fileName, QString("見積の件_202401150905.eml"));
        QCOMPARE(dialog.filter, QString("emlファイル (*.eml)|*.eml"));
        QCOMPARE(dialog.defaultExt, QString("eml"));
        QCOMPARE(dialog.initialDir, m_folder.path());
        QCOMPARE(rig.window->parameters().value("ExpFileName"), QString("[Subject]_[DateTime]"));
        QCOMPARE(rig.window->statusText(2), QString("保存完了"));
        QFile a(file), b(target);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        QVERIFY(!QFile::exists(rig.window->st.awk_MessageFile));
    }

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
        for (QAction* a : rig.commands->listMenu()->actions())
            captions << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(captions,
                 QStringList({"メッセージの表示 (&R)", "メッセージファイルのエクスポート (&T)", "-",
                              "メッセージの削除 (&D)", "-", "フォントサイズ (&S) - 縮小",
                              "フォントサイズ (&L) - 拡大"}));
        QCOMPARE(rig.action("DispMsgDat")->shortcut(), QKeySequence("Ctrl+R"));
        rig.window->st.DBLstFrmFontSize = 11;
        rig.commands->listMenu()->actions().at(5)->trigger();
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

    void floatingListDocksBackOnClose()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        rig.window->show();
        rig.action("DBConnect")->trigger();
        DBListFrm* list = rig.commands->listWindow();
        list->setFloating(true);
        QVERIFY(rig.window->st.pmode & 256);
        QVERIFY(!list->close());
        QVERIFY(!list->isFloating());
        QVERIFY(!(rig.window->st.pmode & 256));
        QCOMPARE(rig.window->pageControl()->currentWidget(), list->page());
    }
};

const char* const StoreCommandsTest::kFive[5] = {"DBSelect", "DispMsgDat", "DelMsgDat",
                                                 "ExprtMsgFile", "SetListFontSize"};

QTEST_MAIN(StoreCommandsTest)
#include "tst_storecommands.moc"
