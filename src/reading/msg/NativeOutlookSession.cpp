/*
 * Implements the Outlook layer without Outlook, reading item files with MsgReader.
 * NativeApplication gives out a NativeNamespace only for "MAPI". openSharedItem reads the file and
 * wraps the MsgMessage in a NativeItem, whose accessors delegate to the message and turn absent
 * properties into OutlookError. Each NativeAttachment shares ownership of its message, so its raw
 * pointer into the attachment list keeps a live target after the item is dropped. getRunning
 * always reports that no Outlook runs, and createItem always throws, so nothing can be sent.
 */
#include "reading/msg/NativeOutlookSession.h"

#include "reading/msg/MsgMessage.h"

namespace {

// Shared by both getProperty overrides, in the same wording tagFromDasl throws for a malformed
// name.
QString notFound(const QString& name)
{
    return QStringLiteral("The property \"%1\" is unknown or cannot be found.").arg(name);
}

class NativeAttachment : public OutlookAttachment
{
public:
    NativeAttachment(std::shared_ptr<MsgMessage> owner, const MsgAttachment* attachment)
        : m_owner(std::move(owner)), m_attachment(attachment)
    {
    }

    QString text() override { return m_attachment->text(); }

    QVariant getProperty(const QString& name) override
    {
        // tagFromDasl throws first for a name outside the proptag form; a well-formed tag the bag
        // lacks yields an invalid QVariant, reported here as not found.
        const QVariant value = m_attachment->properties.value(tagFromDasl(name));
        if (!value.isValid())
            throw OutlookError(notFound(name));
        return value;
    }

    void saveAsFile(const QString& path) override
    {
        QString error;
        if (!m_attachment->saveAsFile(path, &error))
            throw OutlookError(QStringLiteral("Cannot save the attachment. %1").arg(error));
    }

private:
    std::shared_ptr<MsgMessage> m_owner; // keeps m_attachment alive
    const MsgAttachment* m_attachment;
};

class NativeItem : public OutlookItem
{
public:
    explicit NativeItem(std::shared_ptr<MsgMessage> message) : m_message(std::move(message)) {}

    QVariant getProperty(const QString& name) override
    {
        const QVariant value = m_message->properties.value(tagFromDasl(name));
        if (!value.isValid())
            throw OutlookError(notFound(name));
        return value;
    }

    // The message keeps UTC, while the interface promises local time; an invalid time stays
    // invalid.
    QDateTime receivedTime() override { return m_message->receivedTime().toLocalTime(); }
    QString subject() override { return m_message->subject(); }
    QString body() override { return m_message->body(); }
    QString htmlBody() override { return m_message->htmlBody(); }
    int attachmentCount() override { return int(m_message->attachments.size()); }

    std::shared_ptr<OutlookAttachment> attachment(int index) override
    {
        // Counted from 1 as in Outlook: index 1 maps to attachments[0], and 0 or count+1 throws.
        if (index < 1 || index > m_message->attachments.size())
            throw OutlookError(QStringLiteral("Array index out of bounds."));
        // m_message is handed along so the owning message outlives the NativeAttachment.
        return std::make_shared<NativeAttachment>(m_message, &m_message->attachments[index - 1]);
    }

private:
    std::shared_ptr<MsgMessage> m_message;
};

class NativeNamespace : public OutlookNamespace
{
public:
    std::shared_ptr<OutlookItem> openSharedItem(const QString& path) override
    {
        MsgReader reader;
        if (!reader.read(path))
            throw OutlookError(reader.errorString());
        return std::make_shared<NativeItem>(reader.message());
    }
};

class NativeApplication : public OutlookApplication
{
public:
    std::shared_ptr<OutlookNamespace> getNameSpace(const QString& type) override
    {
        // Case-insensitive, so "mapi" is accepted as well.
        if (type.compare(QLatin1String("MAPI"), Qt::CaseInsensitive) != 0)
            throw OutlookError(QStringLiteral("Only the MAPI namespace is available."));
        return std::make_shared<NativeNamespace>();
    }

    std::shared_ptr<OutlookMailItem> createItem(int) override
    {
        throw OutlookError(QStringLiteral("Outlook is not available on this system."));
    }
};

} // namespace

std::shared_ptr<OutlookApplication> NativeOutlookSession::getRunning()
{
    return nullptr;
}

std::shared_ptr<OutlookApplication> NativeOutlookSession::create()
{
    return std::make_shared<NativeApplication>();
}
