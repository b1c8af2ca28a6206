/*
 * Carries out one backup pass. refusal() says whether the backup folder is usable. run() walks the
 * pending names with a cursor and copies each existing, unmarked source under its decorated name.
 * summary() builds the closing status from the count and the failures run() collected. Hooks let
 * the caller answer overwrite questions, replace the copy step and follow removals and step
 * statuses.
 */
#include "workbench/BackupRun.h"

#include <QDir>
#include <QFileInfo>

QString BackupRun::refusal() const
{
    if (m_backupFolder.trimmed().isEmpty())
        return QStringLiteral("バックアップ先のフォルダーを設定してください");
    if (!QFileInfo(m_backupFolder).isDir())
        return QStringLiteral("バックアップ先のフォルダーがありません\r\n") + m_backupFolder;
    return QString();
}

QString BackupRun::stepText(int i, int count)
{
    return QStringLiteral("【%1/%2件】　処理しました").arg(i).arg(count);
}

QString BackupRun::failureText(int i, int count, const QString& name, const QString& why)
{
    return QStringLiteral("【%1/%2件】　コピーできませんでした：%3（%4）")
        .arg(i)
        .arg(count)
        .arg(name, why);
}

QString BackupRun::summary() const
{
    if (m_failures.isEmpty())
        return stepText(m_count, m_count);
    return QStringLiteral("【%1件中 %2件】　コピーできませんでした：%3")
        .arg(m_count)
        .arg(m_failures.size())
        .arg(m_failures.join(QStringLiteral("、")));
}

void BackupRun::run(const Hooks& hooks)
{
    m_failures.clear();
    // The count is fixed before the loop, so step numbers run against the list's size at the
    // start, even as copied entries leave it.
    const int count = int(m_pending.size());
    m_count = count;
    const QDir source(m_sourceFolder);
    const QDir backup(m_backupFolder);
    int k = 0;
    // The cursor k stays put after a copy, since removeAt moves the next entry to k; e.g. with [a,
    // b, c] and a copied, b is looked at next at index 0.
    for (int i = 0; i < count && k < m_pending.size(); ++i) {
        const QString name = m_pending.at(k).trimmed();
        const QString sourcePath = source.filePath(name);
        if (!QFileInfo(sourcePath).isFile()) {
            ++k; // stays pending; the status text is left as it is
            continue;
        }
        QString status = stepText(i + 1, count);
        bool copied = false;
        if (!BackupNaming::isAlreadyMarked(name, m_naming.identification)) {
            const QString newName = m_naming.targetName(name);
            const QString targetPath = backup.filePath(newName);
            const bool exists = QFileInfo::exists(targetPath);
            // Without an askOverwrite hook an existing target is never overwritten, and the entry
            // keeps the plain step text.
            const bool overwrite = exists && hooks.askOverwrite && hooks.askOverwrite(targetPath);
            if (!exists || overwrite) {
                const FileCopier::Result r =
                    hooks.copy ? hooks.copy(sourcePath, targetPath, overwrite)
                               : FileCopier().copy(sourcePath, targetPath, overwrite);
                if (r.ok) {
                    copied = true;
                    m_pending.removeAt(k);
                    m_processed.append(newName);
                    if (hooks.copied)
                        hooks.copied(k, newName);
                } else {
                    m_failures.append(QStringLiteral("%1（%2）").arg(name, r.error));
                    status = failureText(i + 1, count, name, r.error);
                }
            }
        }
        if (!copied)
            ++k; // stays pending, the next entry is looked at
        if (hooks.stepDone)
            hooks.stepDone(status);
    }
}
