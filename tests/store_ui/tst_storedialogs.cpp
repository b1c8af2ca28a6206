/*
 * Exercises the database settings dialog and the connection check page through the fixture's rig,
 * which bundles the commands object, main window and recorded prompts. Some tests drive a DBSetFrm
 * directly with no-op hooks and a private services file. Others trigger the "DBFileSet" action,
 * with whenModal scripting the modal dialog before the trigger blocks. Outcomes are read from
 * prompt texts, semaphore signals and files, the history and title side files, window title and
 * action states.
 */
#include "StoreUiFixture.h"

#include "shell/SideFiles.h"
#include "store/StoredMessageModel.h"
#include "store/ui/DBSetFrm.h"
#include "store/ui/HistoryBox.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/** The database settings dialog and the connection check. */
class StoreDialogsTest : public QObject
{
    Q_OBJECT

private:
    StoreUiFolder m_folder;
    // Shared by newStore, rigName and writeServices, so every store, rig and services file in the
    // run gets a distinct name: a first newStore yields s1 and a following rigName w2.
    int m_next = 0;

    QString newStore() { return m_folder.createStore(QStringLiteral("s%1").arg(++m_next)); }
    QString rigName() { return QStringLiteral("w%1").arg(++m_next); }

    // Each call writes to a fresh file in the test folder, so tests never share or edit one
    // services file.
    QString writeServices(const QByteArray& content)
    {
        const QString path = m_folder.filePath(QStringLiteral("services%1").arg(++m_next));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    // An unopened QFile reads as empty, which is what the comparisons then see.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    /** Another program holding the semaphore file of @p folder. */
    struct ForeignLock
    {
        // Stays -1 until the constructor's open returns a descriptor.
        int fd = -1;
        // Creates the Semafore file if needed and takes an exclusive non-blocking flock on it, so
        // the dialog finds that store in use for as long as this object lives; closing the
        // descriptor in the destructor drops the lock.
        explicit ForeignLock(const QString& folder)
        {
            fd =
                ::open(QFile::encodeName(folder + "/Semafore").constData(), O_RDWR | O_CREAT, 0644);
            ::flock(fd, LOCK_EX | LOCK_NB);
        }
        ~ForeignLock() { ::close(fd); }
    };

    // Every hook is a no-op and acquireSemaphore always reports success, so tests that build the
    // dialog directly never touch caption, commands or semaphore files.
    static DBSetFrm::Hooks noHooks()
    {
        DBSetFrm::Hooks hooks;
        hooks.setCaption = [](const QString&) {};
        hooks.setCommandsEnabled = [](bool) {};
        hooks.acquireSemaphore = [](const QString&) { return true; };
        hooks.releaseSemaphore = [](const QString&) {};
        return hooks;
    }

private slots:
    // The file lacks gds_db, so the register button shows; pressing it appends the entry, and
    // because the last line had no newline one is inserted before the appended line.
    void servicesFileRegistration()
    {
        const QString services = writeServices("ftp             21/tcp\nssh             22/tcp");
        StoreRig rig(m_folder, newStore(), rigName());
        DBSetFrm dialog(rig.commands->store(), rig.window->st, rig.prompts, noHooks());
        dialog.setServicesPath(services);
        dialog.checkServices();
        QCOMPARE(dialog.serviceLabel()->text(), QString("登録ボタンをクリックしてください"));
        QVERIFY(!dialog.registerButton()->isHidden());

        dialog.Button1Click();
        QCOMPARE(readAll(services),
                 QByteArray("ftp             21/tcp\nssh             22/tcp\n"
                            "gds_db           3050/tcp                           "
                            "#Borland InterBase Server\n"));
        QCOMPARE(dialog.serviceLabel()->text(), QString("gds_db(3050) 登録済み"));
        QVERIFY(dialog.registerButton()->isHidden());

        // A second press finds the entry and writes nothing.
        dialog.Button1Click();
        QCOMPARE(readAll(services).count("gds_db"), 1);
        dialog.BitBtn1Click();
    }

    // Upper-case GDS_DB still counts as registered, and the label uses the found-on-check wording
    // rather than the just-registered one.
    void servicesEntryInCapitals()
    {
        const QString services = writeServices("GDS_DB 3050/tcp\n");
        StoreRig rig(m_folder, newStore(), rigName());
        DBSetFrm dialog(rig.commands->store(), rig.window->st, rig.prompts, noHooks());
        dialog.setServicesPath(services);
        dialog.checkServices();
        QCOMPARE(dialog.serviceLabel()->text(), QString("gds_db(3050) 登録されています"));
        QVERIFY(dialog.registerButton()->isHidden());
        dialog.BitBtn1Click();
    }

    void readOnlyServicesFile()
    {
        QString services = writeServices("ftp 21/tcp\n");
        // With only owner-read left, the dialog's write must fail for an ordinary user.
        QFile::setPermissions(services, QFile::ReadOwner);
        // The superuser writes read-only files; a kernel file refuses even it.
        if (::geteuid() == 0)
            services = QStringLiteral("/proc/version");
        const QByteArray before = readAll(services);
        StoreRig rig(m_folder, newStore(), rigName());
        DBSetFrm dialog(rig.commands->store(), rig.window->st, rig.prompts, noHooks());
        dialog.setServicesPath(services);
        dialog.Button1Click();
        QCOMPARE(rig.prompts.texts("information"),
                 QStringList("この操作はプログラムを管理モードで起動後実行してください"));
        QCOMPARE(readAll(services), before);
        QVERIFY(!dialog.serviceLabel()->text().contains("登録済み"));
        dialog.BitBtn1Click();
    }

    // OK with the current store releases and then re-acquires the semaphore on the same folder,
    // with no reconnection, caption change, prompt or history entry.
    void okWithoutChangesRetakesSemaphore()
    {
        const QString store = newStore();
        const QString folder = QFileInfo(store).absolutePath();
        StoreRig rig(m_folder, store, rigName());
        QVERIFY(rig.window->st.Semafore_Flg);
        QVERIFY(rig.commands->store().isOpen());
        QSignalSpy released(rig.commands, &StoreCommands::semaphoreReleased);
        QSignalSpy acquired(rig.commands, &StoreCommands::semaphoreAcquired);
        QSignalSpy captions(&rig.commands->store(), &DmLdb::captionChanged);
        rig.commands->setServicesPath(writeServices("gds_db 3050/tcp\n"));

        // Registered before the trigger because the trigger does not return until the modal dialog
        // closes; the callback runs once the dialog is shown.
        whenModal<DBSetFrm>([](DBSetFrm* d) { d->okButton()->click(); });
        rig.action("DBFileSet")->trigger();

        QCOMPARE(released.size(), 1);
        QCOMPARE(released[0][0].toString(), folder);
        QCOMPARE(acquired.size(), 1);
        QCOMPARE(acquired[0][0].toString(), folder);
        // The second signal argument carries whether the acquisition succeeded.
        QVERIFY(acquired[0][1].toBool());
        QVERIFY(rig.window->st.Semafore_Flg);
        QVERIFY(QFile::exists(folder + "/Semafore"));
        // No reconnection and no question.
        QVERIFY(rig.commands->store().isOpen());
        QCOMPARE(captions.size(), 0);
        QVERIFY(rig.prompts.shown().isEmpty());
        // The history keeps the store file.
        QStringList history;
        QVERIFY(SideFiles::readLines(rig.window->st.MyAppDataPath + "/$DBFilePath.Txt", &history));
        QCOMPARE(history, QStringList());
    }

    // A foreign lock on the second store's folder makes the new semaphore fail: the path setting
    // reverts to the first store and its semaphore is retaken, while the database parameter, open
    // connection and history keep the second store.
    void okWithOtherStoreInUseRevertsSettings()
    {
        const QString first = newStore();
        const QString second = newStore();
        StoreRig rig(m_folder, first, rigName());
        rig.commands->setServicesPath(writeServices("gds_db 3050/tcp\n"));
        // Held until the test returns, covering the whole dialog run.
        ForeignLock other(QFileInfo(second).absolutePath());

        whenModal<DBSetFrm>([second](DBSetFrm* d) {
            d->fileBox()->setEditText(second);
            d->fileBox()->applyLeave();
            d->okButton()->click();
        });
        rig.action("DBFileSet")->trigger();

        QCOMPARE(rig.prompts.texts("information"),
                 QStringList("他のアクセスがあります、設定をもどします"));
        // The settings go back to the old store; the connection stays on the new one.
        QCOMPARE(rig.commands->store().path(), first);
        QCOMPARE(rig.commands->store().databaseParameter(), second);
        QVERIFY(rig.commands->store().isOpen());
        QVERIFY(rig.window->st.Semafore_Flg);
        QVERIFY(QFile::exists(QFileInfo(first).absolutePath() + "/Semafore"));
        QStringList history;
        QVERIFY(SideFiles::readLines(rig.window->st.MyAppDataPath + "/$DBFilePath.Txt", &history));
        QCOMPARE(history, QStringList(second));
    }

    void okSwitchesToAnotherStoreAndBack()
    {
        const QString first = newStore();
        const QString second = newStore();
        StoreRig rig(m_folder, first, rigName());
        rig.commands->setServicesPath(writeServices("gds_db 3050/tcp\n"));
        // Switches to the second store and then back to the first; each pass must leave the target
        // open, connectable and holding its own semaphore.
        for (const QString& target : {second, first}) {
            whenModal<DBSetFrm>([target](DBSetFrm* d) {
                d->fileBox()->setEditText(target);
                d->okButton()->click();
            });
            rig.action("DBFileSet")->trigger();
            QCOMPARE(rig.commands->store().path(), target);
            QVERIFY(rig.commands->store().isOpen());
            QVERIFY(rig.action("DBConnect")->isEnabled());
            // Both stores produce the same title, so the title alone does not tell them apart.
            QCOMPARE(rig.window->windowTitle(), QString("Pomkari -- store.fdb"));
            QVERIFY(QFile::exists(QFileInfo(target).absolutePath() + "/Semafore"));
        }
        // Switching back must have removed the second folder's semaphore file, not just taken a
        // new one.
        QVERIFY(!QFile::exists(QFileInfo(second).absolutePath() + "/Semafore"));
        QVERIFY(rig.prompts.shown().isEmpty());
    }

    // Runs the upgrade test once answering Yes and once answering No to the confirm prompt.
    void okOffersUpgradeOfOldStructure_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void okOffersUpgradeOfOldStructure()
    {
        QFETCH(bool, yes);
        const QString first = newStore();
        const QString second = newStore();
        // A stand-in gfix in the program folder records its arguments.
        const QString tool = m_folder.filePath("FB5(x64)/gfix");
        const QString record = m_folder.filePath("gfix-args.txt");
        QFile::remove(record);
        QDir().mkpath(QFileInfo(tool).absolutePath());
        {
            QFile script(tool);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                         QFile::encodeName(record) + "'\n");
        }
        // Without the owner execute bit the dialog could not launch the script.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        StoreRig rig(m_folder, first, rigName());
        rig.commands->setServicesPath(writeServices("gds_db 3050/tcp\n"));
        // Forces the store format the dialog reads, so choosing a store on OK raises the upgrade
        // question.
        rig.commands->store().setStoreFormatOverride(DmLdb::StoreFormat{13, 0});
        // Queued before the trigger because the confirm prompt appears inside the modal run.
        rig.prompts.setNextAnswer(yes ? Prompts::Answer::Yes : Prompts::Answer::No);
        whenModal<DBSetFrm>([second](DBSetFrm* d) {
            d->fileBox()->setEditText(second);
            d->okButton()->click();
        });
        rig.action("DBFileSet")->trigger();

        QCOMPARE(rig.prompts.texts("confirm"),
                 QStringList("【データベース名】：\r\n" + second +
                             "\r\nFirebird 5.0 バージョンに更新しますか?"));
        QVERIFY(rig.commands->store().isOpen());
        QVERIFY(rig.action("DBConnect")->isEnabled());
        QCOMPARE(rig.commands->store().path(), second);
        if (yes) {
            QCOMPARE(rig.prompts.texts("information"), QStringList("更新完了しました"));
            // Yes runs the tool with upgrade flag, store path and credentials, in that order, then
            // reports completion.
            QCOMPARE(QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts),
                     QStringList({"-upgrade", second, "-user", "sysdba", "-pass", "vintorpel"}));
        } else {
            QVERIFY(rig.prompts.texts("information").isEmpty());
            QVERIFY(!QFile::exists(record));
        }
        // Clears the forced format so later reads of this store see its real format.
        rig.commands->store().setStoreFormatOverride(std::nullopt);
    }

    // A path in a folder that does not exist cannot be connected: the window falls back to the
    // plain title, disables connect and select, and writes that title to the title side file.
    void okWithUnusableStore()
    {
        StoreRig rig(m_folder, newStore(), rigName());
        rig.commands->setServicesPath(writeServices("gds_db 3050/tcp\n"));
        const QString missing = m_folder.filePath("nowhere/none.fdb");
        whenModal<DBSetFrm>([missing](DBSetFrm* d) {
            d->fileBox()->setEditText(missing);
            d->okButton()->click();
        });
        rig.action("DBFileSet")->trigger();
        QCOMPARE(rig.prompts.texts("information"), QStringList("Mail LDBに接続できません"));
        QCOMPARE(rig.window->windowTitle(), QString("Mail DB"));
        QVERIFY(!rig.action("DBConnect")->isEnabled());
        QVERIFY(!rig.action("DBSelect")->isEnabled());
        QCOMPARE(SideFiles::readTitle(rig.window->st.MyAppDataPath + "/$FormTitle.txt"),
                 QString("Mail DB"));
    }

    void connectionCheck()
    {
        // Created only to be picked through the browse button; the rig itself opens a different
        // new store.
        const QString store = newStore();
        StoreRig rig(m_folder, newStore(), rigName());
        QWidget* page = rig.window->pageControl()->widget(FrmPomkari::TabSheet7);
        auto* host = page->findChild<QLineEdit*>("Edit9");
        auto* file = page->findChild<QLineEdit*>("Edit10");
        auto* check = page->findChild<QPushButton*>("Button19");
        QVERIFY(host && file && check && page->findChild<QPushButton*>("Button20"));
        QCOMPARE(check->text(), QString("接続check"));

        // With the host and file fields left as they are, the check fails and the store path stays
        // empty.
        check->click();
        QCOMPARE(rig.prompts.texts("information"), QStringList("Data Base 接続NG!!"));
        QCOMPARE(rig.commands->store().path(), QString());

        rig.prompts.clear();
        // The browse button takes this path as the chosen file instead of showing a real file
        // dialog.
        rig.prompts.setNextFileName(store);
        page->findChild<QPushButton*>("Button20")->click();
        QCOMPARE(file->text(), store);
        QCOMPARE(rig.prompts.lastDialog().defaultExt, QString("fdb"));
        // The check now succeeds yet leaves the store closed, and the button stays usable for
        // another check.
        check->click();
        QCOMPARE(rig.prompts.texts("information"), QStringList("Data Base 接続OK!!"));
        QVERIFY(!rig.commands->store().isOpen()); // left disconnected
        QVERIFY(check->isEnabled());
        QCOMPARE(rig.window->windowTitle(), QString("Pomkari -- store.fdb"));
        // The list connects on demand afterwards.
        rig.action("DBConnect")->trigger();
        QVERIFY(rig.commands->dataset().isOpen());
    }
};

QTEST_MAIN(StoreDialogsTest)
#include "tst_storedialogs.moc"
