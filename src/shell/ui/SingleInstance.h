#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

/**
 * @short One running copy per user and executable file name.
 *
 * The first copy listens on a local socket named after the user and the
 * executable's file name. A later copy connects, asks the first to show its
 * window and ends. A name left behind by a copy that crashed answers no
 * connection; it is removed and taken over.
 */
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        First,
        OtherActivated,
        Failed
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /** The socket name for @p executableFileName and the current user. */
    static QString serverName(const QString& executableFileName);

    /** Registers this copy, or asks the running copy to show itself. */
    Outcome start(const QString& executableFileName);

    /** Gives the name up, e.g. before a restart starts the next copy. */
    void release();

signals:
    /** Another start asked this copy to show its window. */
    void activationRequested();

private:
    QLocalServer* m_server = nullptr;
};
