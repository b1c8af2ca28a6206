#pragma once

#include "reading/msg/OutlookSession.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

/**
 * A scripted OutlookSession for tests. The test sets what Outlook would
 * answer (running or not, items to open, failures) and reads back what
 * was asked of it (the call log, the opened paths, the mail sent).
 * Objects it hands out refer to the session, which must outlive them.
 */
class FakeOutlookSession : public OutlookSession
{
public:
    struct Attachment
    {
        QString text;
        /** Properties by tag; a tag not listed fails as an unknown property. */
        QHash<quint32, QVariant> properties;
        QByteArray data;
        bool saveFails = false;
    };

    struct Item
    {
        QHash<quint32, QVariant> properties;
        /** Tags whose reading fails even when present. */
        QSet<quint32> failingProperties;
        QDateTime receivedTime;
        QString subject;
        bool subjectFails = false;
        QString body;
        QString htmlBody;
        QList<Attachment> attachments;
    };

    struct MailItem
    {
        QStringList recipients;
        QString subject;
        QString body;
        QString account;
        QStringList attachments;
        bool sent = false;
    };

    /** get running succeeds. */
    bool running = false;
    /** create succeeds (when get running failed). */
    bool creatable = true;
    bool nameSpaceFails = false;
    bool createItemFails = false;
    /** Account names the session knows. */
    QStringList accounts;

    /**
     * Items handed out by openSharedItem, one per call in order; the last
     * one is handed out again once the others are used. With no item every
     * open fails.
     */
    QList<Item> items;
    bool openFails = false;

    // What happened.
    QStringList calls;
    QStringList openedPaths;
    QList<MailItem> mailItems;

    std::shared_ptr<OutlookApplication> getRunning() override;
    std::shared_ptr<OutlookApplication> create() override;

private:
    friend class FakeApplication;
    friend class FakeNamespace;
    int m_nextItem = 0;
};
