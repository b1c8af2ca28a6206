#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

/** A temporary folder for one test program, with its fixture files. */
class FixtureFolder : public QTemporaryDir
{
public:
    /** Writes @p content into the file @p name in the folder; returns its path. */
    QString writeFile(const QString& name, const QByteArray& content) const
    {
        const QString path = filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(content);
        return path;
    }

    /** The bytes of @p path; empty when it cannot be read. */
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
