/*
 * Builds the real main window over a store folder created by StoreUiFixture, then checks the
 * hand-over between the stored-message list and the sending workbench through the window's
 * DBConnect and MLSender actions. Opening the workbench closes the dataset, clears bit 16 of
 * st.pmode, disables the store actions and blanks the shown message. Connecting the store again
 * closes the workbench and hides its page and panel.
 */
#include "../store_ui/StoreUiFixture.h"
#include "app/Wiring.h"
#include "sending/ui/SendingCommands.h"
#include "store/StoredMessageModel.h"

#include <QAction>
#include <QTest>

/** Opening the sending workbench lets go of the stored-message list. */
class SendingStoreTest : public QObject
{
    Q_OBJECT
    StoreUiFolder m_folder;

private slots:
    void workbenchClosesTheStoredList()
    {
        const QString store = m_folder.createStore(QStringLiteral("one"));
        FakePrompts prompts;
        FakeViewer viewer;
        FrmPomkari::Options options;
        options.programPath = m_folder.path() + QStringLiteral("/");
        options.dataPath = m_folder.filePath(QStringLiteral("data"));
        options.iniFilePath = options.dataPath + QStringLiteral("/pomkari.ini");
        QDir().mkpath(options.dataPath);
        FrmPomkari window(options, prompts);
        // No server, and the store just created as the database. The checks after wiring confirm
        // that this store is already open.
        window.settings().server.clear();
        window.settings().dbPath = store;
        window.st.emb_Flg = true;
        window.st.ReconnectFlg = false;
        window.st.common_ConfigFlg = false;
        // Wiring builds the command objects, StoreCommands among them, which is found below by its
        // object name.
        auto* wiring = new Wiring(window);
        window.setMessageViewer(&viewer);
        auto* storeCommands = window.findChild<StoreCommands*>(QStringLiteral("StoreCommands"));
        QVERIFY(storeCommands);
        QVERIFY(storeCommands->store().isOpen());

        // DBConnect opens the dataset and sets bit 16 of st.pmode. Text put into edit 8 stands for
        // a message being shown.
        window.action(QStringLiteral("DBConnect"))->trigger();
        QVERIFY(storeCommands->dataset().isOpen());
        QVERIFY(window.st.pmode & 16);
        window.edit(8)->setText(QStringLiteral("shown message"));

        // MLSender takes over from the store: the dataset closes, the bit goes and the store
        // actions turn off.
        window.action(QStringLiteral("MLSender"))->trigger();
        SendingCommands* sending = wiring->sending();
        QVERIFY(sending->isOpen());
        QVERIFY(!storeCommands->dataset().isOpen());
        QVERIFY(!(window.st.pmode & 16));
        QVERIFY(!window.action(QStringLiteral("DBConnect"))->isChecked());
        QVERIFY(!window.action(QStringLiteral("DispMsgDat"))->isEnabled());
        QVERIFY(!window.action(QStringLiteral("DBUpdate"))->isEnabled());
        QCOMPARE(window.edit(8)->text(), QString()); // the shown message is cleared
        QVERIFY(window.isPageVisible(FrmPomkari::TabSheet8));

        // Connecting the store again closes the workbench.
        window.action(QStringLiteral("DBConnect"))->trigger();
        QVERIFY(storeCommands->dataset().isOpen());
        QVERIFY(!sending->isOpen());
        QVERIFY(!window.isPageVisible(FrmPomkari::TabSheet8));
        QVERIFY(!sending->panel17()->isVisible());
        // Detaches the local viewer from the window before the test's locals go.
        window.setMessageViewer(nullptr);
    }
};

QTEST_MAIN(SendingStoreTest)
#include "tst_sendingstore.moc"
