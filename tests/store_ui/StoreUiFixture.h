#pragma once

#include "../store/StoreTestSupport.h"
#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/MessageViewer.h"
#include "store/StoreCreator.h"
#include "store/ui/StoreCommands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

/** Records what the store asked the readers to show. */
class FakeViewer : public MessageViewer
{
public:
    struct Call
    {
        QString kind;
        QString path;
        QByteArray bytes; ///< the file's content when the reader was called
    };
    QList<Call> calls;

    void ReadInternetMessage(const QString& path) override { record("eml", path); }
    void ReadOutlookItem(const QString& path) override { record("msg", path); }

private:
    void record(const QString& kind, const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        calls.append({kind, path, f.readAll()});
    }
};

/** The store tests' folder, with each store in a folder of its own (the
 *  semaphore file lives beside the store). */
class StoreUiFolder : public StoreTestFolder
{
public:
    QString createStore(const QString& name)
    {
        QDir().mkpath(filePath(name));
        return StoreTestFolder::createStore(name + QStringLiteral("/store.fdb"));
    }
};

/** The main window with the store commands on a given store file. */
struct StoreRig
{
    FakePrompts prompts;
    FakeViewer viewer;
    std::unique_ptr<FrmPomkari> window;
    StoreCommands* commands = nullptr;

    /** @p windowPrompts: the window's prompts instead of the recording ones. */
    StoreRig(const StoreUiFolder& folder, const QString& store, const QString& name,
             bool embedded = true, Prompts* windowPrompts = nullptr)
    {
        FrmPomkari::Options options;
        options.programPath = folder.path() + QStringLiteral("/");
        options.dataPath = folder.filePath(name + QStringLiteral("-data"));
        options.iniFilePath = options.dataPath + QStringLiteral("/pomkari.ini");
        QDir().mkpath(options.dataPath);
        window = std::make_unique<FrmPomkari>(options, windowPrompts ? *windowPrompts : prompts);
        window->settings().server.clear();
        window->settings().dbPath = store;
        window->st.emb_Flg = embedded;
        window->st.ReconnectFlg = false;
        window->setMessageViewer(&viewer);
        commands = new StoreCommands(*window, window.get());
    }

    ~StoreRig()
    {
        window->setMessageViewer(nullptr);
        // Settings are not written by the tests.
        window->st.common_ConfigFlg = false;
    }

    QAction* action(const char* name) const { return window->action(QString::fromLatin1(name)); }

    /** Shows a message as a reader would have: fields, body and the opened file. */
    void showMessage(const QString& file, const QString& id, const QString& date,
                     const QString& subject, const QString& sender = QStringLiteral("Sender"))
    {
        window->edit(1)->setText(id);
        window->edit(2)->setText(date);
        window->edit(3)->setText(QStringLiteral("account"));
        window->edit(4)->setText(sender);
        window->edit(5)->setText(QStringLiteral("sender@example.org"));
        window->edit(6)->setText(QStringLiteral("Rcpt"));
        window->edit(7)->setText(QStringLiteral("rcpt@example.org"));
        window->edit(8)->setText(subject);
        window->editor()->setPlainText(QStringLiteral("body of ") + subject);
        window->st.MessageFile = file;
        window->st.awk_MessageFile.clear();
        window->st.MDatType = 1;
        action("DBUpdate")->setEnabled(true);
    }
};

/** Writes a small Internet message file and returns its path. */
inline QString writeMessageFile(const QString& folder, const QString& name,
                                const QByteArray& subject)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("From: Sender <sender@example.org>\r\nTo: rcpt@example.org\r\nSubject: " + subject +
            "\r\nMessage-ID: <" + name.toUtf8() + "@example.org>\r\n\r\nHello\r\n");
    return path;
}

/** Runs @p step on the first visible modal dialog of type T once it is shown. */
template <typename T> void whenModal(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                step(dialog);
                return;
            }
        }
    });
    timer->start();
}
