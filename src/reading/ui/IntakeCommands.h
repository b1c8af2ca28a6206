#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>

class FrmPomkari;
class QIODevice;
class QMimeData;
class QWidget;

/**
 * @short How messages come into the viewer: the open dialog, drops on the
 * upper panel, and saving the message file.
 *
 * Handles the commands MessageOpen and MessageSave and the drop events of
 * the window's upper panel (Panel1). When several messages come at once the
 * user either stores them all without being asked (batch) or is asked before
 * each one; storing is the window's DBUpdate command. A long intake shows
 * its progress and can be stopped between two messages; the messages
 * stored until then stay stored.
 */
class IntakeCommands : public QObject
{
    Q_OBJECT
public:
    /** Largest block a dropped item is copied in. */
    static constexpr qint64 BlockSize = 131072;

    /** The open dialog's filter list. */
    static const QString OpenFilter;

    /**
     * One dropped message: its name and where its contents come from,
     * a local file or the dropped bytes themselves.
     */
    struct DroppedItem
    {
        QString name;
        /** Local file holding the contents; empty when @c data holds them. */
        QString localPath;
        QByteArray data;
    };

    explicit IntakeCommands(FrmPomkari& window, QObject* parent = nullptr);
    ~IntakeCommands() override;

    /**
     * The messages a drag offers: every local file of a URI list, or else
     * one message given as raw data (message/rfc822). Empty when it offers
     * neither.
     */
    static QList<DroppedItem> droppedItems(const QMimeData* data);

    /**
     * Copies @p from into @p to from its start, in blocks of at most
     * BlockSize bytes; @p announcedSize sizes the buffer. Reading goes on
     * until a read returns no bytes, so a stream longer than announced
     * still arrives whole. Returns the bytes copied, or -1 when reading or
     * writing failed.
     */
    static qint64 copyInBlocks(QIODevice& from, QIODevice& to, qint64 announcedSize);

    void MessageOpenExecute();
    void MessageSaveExecute();

    /** Handles dropped messages as a drop on the upper panel does. */
    void dropItems(const QList<DroppedItem>& items);

    /** True while an intake runs. */
    bool isBusy() const { return m_busy; }

    /** Asks the running intake to stop before its next message. */
    void stop() { m_stopRequested = true; }

    /** The progress window of the running intake, or null. */
    QProgressDialog* progressDialog() const;

    /**
     * Replaces the way the stored-message list is closed before an intake.
     * By default the open list is closed through the DBConnect command,
     * which closes it when it is open; the store may hand a direct call.
     */
    void setListCloser(std::function<void()> closer) { m_listCloser = std::move(closer); }

signals:
    /** An intake has ended (also when nothing was chosen or it was stopped). */
    void intakeFinished();
    /** Message @p number (from 1) of @p total, named @p name, is being handled. */
    void progressChanged(int number, int total, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** The first step shared by both ways in: the open list is closed. */
    void closeStoredList();
    void endBackup();

    QString batchQuestion() const;
    static QString storeQuestion(int remaining, const QString& path);

    /** Runs DBUpdate for the message on screen. */
    void runDBUpdate();

    void beginProgress(int total);
    /** Reports message @p index; false when the user asked to stop. */
    bool stepProgress(int index, int total, const QString& name);
    void endProgress(bool stopped, int handled, int total);

    void showDragOver();
    void restorePanel();

    /** Remembers the file the intake has just shown, for MessageSave. */
    void rememberShown(const QString& path);
    /** The file an intake read, when its message is still the one shown. */
    QString intakeFileOnScreen() const;
    bool saveFileTo(const QString& source, const QString& target);
    bool saveMemoTo(const QString& target);

    FrmPomkari& w;
    QWidget* m_panel1 = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::function<void()> m_listCloser;
    bool m_busy = false;
    bool m_stopRequested = false;

    QString m_shownPath;
    QString m_shownMessageFile;
    QString m_shownAwk;
};
