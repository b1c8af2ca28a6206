#pragma once

#include "workbench/BackupName.h"
#include "workbench/FileCopier.h"

#include <QString>
#include <QStringList>

#include <functional>

/**
 * @short One press of "バックアップ実行": the pending files copied into the
 * backup folder under their decorated names.
 *
 * Entries are looked at in order with a cursor: a file copied leaves the
 * pending list (the next one moves up) and its new name is appended to the
 * processed list; a missing source, an already marked name, a refused
 * overwrite or a failed copy stays pending. A failed copy is reported in
 * the step's status text and is not counted as done.
 */
class BackupRun
{
public:
    struct Hooks
    {
        /** Asked when the target exists; true copies over it. */
        std::function<bool(const QString& targetPath)> askOverwrite;
        /** Copies one file; FileCopier::copy by default. */
        std::function<FileCopier::Result(const QString& source, const QString& target,
                                         bool overwrite)>
            copy;
        /** Pending entry @p index was copied and left the list as @p newName. */
        std::function<void(int index, const QString& newName)> copied;
        /** After each entry: its status text. */
        std::function<void(const QString& status)> stepDone;
    };

    BackupRun(QStringList pending, QString sourceFolder, QString backupFolder, BackupNaming naming)
        : m_pending(std::move(pending)), m_sourceFolder(std::move(sourceFolder)),
          m_backupFolder(std::move(backupFolder)), m_naming(std::move(naming))
    {
    }

    /**
     * Why the run cannot start (no backup folder set, or it is missing),
     * as the message shown to the user; empty when it can.
     */
    QString refusal() const;

    /** Runs through the pending list once. */
    void run(const Hooks& hooks);

    const QStringList& pending() const { return m_pending; }
    const QStringList& processed() const { return m_processed; }
    /** Names that could not be copied, each with the reason. */
    const QStringList& failures() const { return m_failures; }

    /** "【i/C件】　処理しました" */
    static QString stepText(int i, int count);
    /** The status text of a failed copy of @p name. */
    static QString failureText(int i, int count, const QString& name, const QString& why);
    /** The closing status when copies failed. */
    QString summary() const;

private:
    QStringList m_pending;
    QString m_sourceFolder;
    QString m_backupFolder;
    BackupNaming m_naming;
    QStringList m_processed;
    QStringList m_failures;
    int m_count = 0;
};
