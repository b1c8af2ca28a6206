#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

/**
 * @short One running copy per user and executable file name.
 *
 * The first copy listens on a local socket named after the user and the
 * executable's file name. A later copy connects, hands over the message
 * files it was started with, asks the first to show its window and ends. A name left behind by a
 * copy that crashed answers no connection; it is removed and taken over.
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

    /**
     * Registers this copy, or asks the running copy to show @p files (made
     * absolute here, since the running copy has a folder of its own) and
     * then itself.
     */
    Outcome start(const QString& executableFileName, const QStringList& files = {});

    /** Gives the name up, e.g. before a restart starts the next copy. */
    void release();

signals:
    /** Another start asked this copy to show its window. */
    void activationRequested();
    /** Another start was given these message files to show. */
    void openRequested(const QStringList& files);

private:
    QLocalServer* m_server = nullptr;
};
