/*
 * Implements the scripted session's object graph. getRunning or create hands out a
 * FakeApplication; its getNameSpace yields a FakeNamespace that opens the scripted items, and its
 * createItem appends a MailItem record for a FakeMailItemRef to fill. Each object keeps a raw
 * pointer back to the session and logs some of its calls into calls. Opened items and their
 * attachments are copies of the scripted data, taken when they are handed out, while mail items
 * write straight into the session's mailItems list.
 */
#include "reading/msg/FakeOutlookSession.h"

#include <QFile>

namespace {

// Error text shared by item and attachment property lookups when a tag is missing.
QString unknownProperty(const QString& name)
{
    return QStringLiteral("The property \"%1\" is unknown or cannot be found.").arg(name);
}

class FakeAttachmentRef : public OutlookAttachment
{
public:
    FakeAttachmentRef(FakeOutlookSession* session, FakeOutlookSession::Attachment attachment)
        : m_session(session), m_attachment(std::move(attachment))
    {
    }

    QString text() override { return m_attachment.text; }

    // Looks up the tag that tagFromDasl gives for name in this attachment's own copy of the
    // properties; a missing tag throws OutlookError instead of returning an empty QVariant.
    QVariant getProperty(const QString& name) override
    {
        m_session->calls << QStringLiteral("Attachment.GetProperty");
        const quint32 tag = tagFromDasl(name);
        auto it = m_attachment.properties.constFind(tag);
        if (it == m_attachment.properties.constEnd())
            throw OutlookError(unknownProperty(name));
        return *it;
    }

    // With saveFails set it throws before touching the disk; otherwise a failed open or a short
    // write also throws, carrying QFile's error text.
    void saveAsFile(const QString& path) override
    {
        m_session->calls << QStringLiteral("SaveAsFile");
        if (m_attachment.saveFails)
            throw OutlookError(QStringLiteral("Cannot save the attachment."));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(m_attachment.data) != m_attachment.data.size())
            throw OutlookError(
                QStringLiteral("Cannot save the attachment. %1").arg(file.errorString()));
    }

private:
    FakeOutlookSession* m_session;
    FakeOutlookSession::Attachment m_attachment;
};

class FakeItemRef : public OutlookItem
{
public:
    FakeItemRef(FakeOutlookSession* session, FakeOutlookSession::Item item)
        : m_session(session), m_item(std::move(item))
    {
    }

    // failingProperties wins over properties: a tag listed in both still throws.
    QVariant getProperty(const QString& name) override
    {
        m_session->calls << QStringLiteral("GetProperty");
        const quint32 tag = tagFromDasl(name);
        auto it = m_item.properties.constFind(tag);
        if (m_item.failingProperties.contains(tag) || it == m_item.properties.constEnd())
            throw OutlookError(unknownProperty(name));
        return *it;
    }

    QDateTime receivedTime() override { return m_item.receivedTime; }

    QString subject() override
    {
        if (m_item.subjectFails)
            throw OutlookError(QStringLiteral("The operation failed."));
        return m_item.subject;
    }

    QString body() override { return m_item.body; }
    QString htmlBody() override { return m_item.htmlBody; }
    int attachmentCount() override { return int(m_item.attachments.size()); }

    // Indices are 1-based: with two attachments, 1 and 2 are valid while 0 and 3 throw. Each call
    // wraps a fresh copy of the attachment.
    std::shared_ptr<OutlookAttachment> attachment(int index) override
    {
        if (index < 1 || index > m_item.attachments.size())
            throw OutlookError(QStringLiteral("Array index out of bounds."));
        return std::make_shared<FakeAttachmentRef>(m_session, m_item.attachments[index - 1]);
    }

private:
    FakeOutlookSession* m_session;
    FakeOutlookSession::Item m_item;
};

// Holds the session and an index rather than a reference to the MailItem, because later createItem
// calls append to mailItems and may move its elements; mail() looks the record up anew on every
// call.
class FakeMailItemRef : public OutlookMailItem
{
public:
    FakeMailItemRef(FakeOutlookSession* session, qsizetype index)
        : m_session(session), m_index(index)
    {
    }

    void addRecipient(const QString& address) override { mail().recipients << address; }
    void setSubject(const QString& subject) override { mail().subject = subject; }
    void setBody(const QString& body) override { mail().body = body; }

    // Matches case-insensitively but stores the session's own spelling, so "work" matching the
    // entry "Work" records "Work".
    void setSendUsingAccount(const QString& accountName) override
    {
        for (const QString& account : std::as_const(m_session->accounts)) {
            if (account.compare(accountName, Qt::CaseInsensitive) == 0) {
                mail().account = account;
                return;
            }
        }
        throw OutlookError(QStringLiteral("The account \"%1\" cannot be found.").arg(accountName));
    }

    // Only the file's existence is checked; the path, not the file content, is recorded.
    void addAttachment(const QString& path) override
    {
        if (!QFile::exists(path))
            throw OutlookError(QStringLiteral("Cannot find the file %1.").arg(path));
        mail().attachments << path;
    }

    // Marks the record sent; recipients and other fields stay as they were set.
    void send() override
    {
        m_session->calls << QStringLiteral("Send");
        mail().sent = true;
    }

private:
    FakeOutlookSession::MailItem& mail() { return m_session->mailItems[m_index]; }

    FakeOutlookSession* m_session;
    qsizetype m_index;
};

} // namespace

// Declared outside the anonymous namespace so that it is the class the header befriends, which
// lets it read and advance m_nextItem.
class FakeNamespace : public OutlookNamespace
{
public:
    explicit FakeNamespace(FakeOutlookSession* session) : m_session(session) {}

    std::shared_ptr<OutlookItem> openSharedItem(const QString& path) override
    {
        // The call and the path are logged before the failure check, so a failed open still shows
        // in calls and openedPaths.
        m_session->calls << QStringLiteral("OpenSharedItem");
        m_session->openedPaths << path;
        if (m_session->openFails || m_session->items.isEmpty())
            throw OutlookError(QStringLiteral("Cannot open the file %1.").arg(path));
        // Clamps to the last item: with two scripted items, successive opens return items 0, 1, 1,
        // 1 while m_nextItem keeps growing.
        const int index = std::min<int>(m_session->m_nextItem, int(m_session->items.size()) - 1);
        ++m_session->m_nextItem;
        return std::make_shared<FakeItemRef>(m_session, m_session->items[index]);
    }

private:
    FakeOutlookSession* m_session;
};

class FakeApplication : public OutlookApplication
{
public:
    explicit FakeApplication(FakeOutlookSession* session) : m_session(session) {}

    // Each call returns a new namespace over the same session, so the item order continues across
    // namespaces.
    std::shared_ptr<OutlookNamespace> getNameSpace(const QString& type) override
    {
        m_session->calls << QStringLiteral("GetNameSpace(%1)").arg(type);
        if (m_session->nameSpaceFails)
            throw OutlookError(QStringLiteral("The namespace cannot be opened."));
        return std::make_shared<FakeNamespace>(m_session);
    }

    std::shared_ptr<OutlookMailItem> createItem(int itemType) override
    {
        m_session->calls << QStringLiteral("CreateItem(%1)").arg(itemType);
        if (m_session->createItemFails)
            throw OutlookError(QStringLiteral("The item cannot be created."));
        // The empty record is appended before the ref exists, so it is kept even if nothing is set
        // or sent.
        m_session->mailItems.append(FakeOutlookSession::MailItem());
        return std::make_shared<FakeMailItemRef>(m_session, m_session->mailItems.size() - 1);
    }

private:
    FakeOutlookSession* m_session;
};

// The attempt is logged first; a session with running false answers nullptr, not an exception.
std::shared_ptr<OutlookApplication> FakeOutlookSession::getRunning()
{
    calls << QStringLiteral("GetRunning");
    if (!running)
        return nullptr;
    return std::make_shared<FakeApplication>(this);
}

std::shared_ptr<OutlookApplication> FakeOutlookSession::create()
{
    calls << QStringLiteral("Create");
    if (!creatable)
        return nullptr;
    return std::make_shared<FakeApplication>(this);
}
