#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

/**
 * The layer that stands where the program drives Outlook: reading item
 * files, saving their attachments, and sending mail. Every operation
 * that Outlook answers with an automation error throws OutlookError; the
 * callers catch it where they expect it.
 */
class OutlookError : public std::runtime_error
{
public:
    explicit OutlookError(const QString& message);
    QString message() const;
};

/** The DASL name prefix of a property addressed by its tag. */
inline constexpr char DaslPropTag[] = "http://schemas.microsoft.com/mapi/proptag/0x";

/** The DASL name of @p tag: the prefix and eight hex digits. */
QString daslName(quint32 tag);

/** The tag in a DASL name; throws OutlookError for any other form. */
quint32 tagFromDasl(const QString& name);

/** One attachment of an item. */
class OutlookAttachment
{
public:
    virtual ~OutlookAttachment();
    /** The caption Outlook shows for the attachment. */
    virtual QString text() = 0;
    /** PropertyAccessor.GetProperty: the value; throws when the property does not exist. */
    virtual QVariant getProperty(const QString& daslName) = 0;
    /** Writes the attachment to @p path; throws when it cannot. */
    virtual void saveAsFile(const QString& path) = 0;
};

/** An item opened from a file. */
class OutlookItem
{
public:
    virtual ~OutlookItem();
    /** PropertyAccessor.GetProperty: the value; throws when the property does not exist. */
    virtual QVariant getProperty(const QString& daslName) = 0;
    /** The value as text (date-times in ISO form, bytes as hex digits). */
    QString getPropertyText(const QString& daslName);
    /** Local time of receipt; invalid when the item has none. */
    virtual QDateTime receivedTime() = 0;
    virtual QString subject() = 0;
    virtual QString body() = 0;
    /** Empty when the item has no HTML body. */
    virtual QString htmlBody() = 0;
    virtual int attachmentCount() = 0;
    /** Attachment @p index, counted from 1; throws when out of range. */
    virtual std::shared_ptr<OutlookAttachment> attachment(int index) = 0;
};

/** A new mail item being composed for sending. */
class OutlookMailItem
{
public:
    virtual ~OutlookMailItem();
    virtual void addRecipient(const QString& address) = 0;
    virtual void setSubject(const QString& subject) = 0;
    virtual void setBody(const QString& body) = 0;
    /** The session's account called @p accountName sends the item; throws when there is none. */
    virtual void setSendUsingAccount(const QString& accountName) = 0;
    virtual void addAttachment(const QString& path) = 0;
    /** Hands the item to Outlook. */
    virtual void send() = 0;
};

/** The "MAPI" namespace of an application. */
class OutlookNamespace
{
public:
    virtual ~OutlookNamespace();
    /** Opens the item file at @p path; throws when it cannot be read. */
    virtual std::shared_ptr<OutlookItem> openSharedItem(const QString& path) = 0;
};

/** A reference to "Outlook.Application". */
class OutlookApplication
{
public:
    virtual ~OutlookApplication();
    /** Throws when the namespace cannot be had. */
    virtual std::shared_ptr<OutlookNamespace> getNameSpace(const QString& type) = 0;
    /** createItem: a new mail item for item type 0; throws when none can be made. */
    virtual std::shared_ptr<OutlookMailItem> createItem(int itemType) = 0;
};

/** Where references to Outlook come from. */
class OutlookSession
{
public:
    virtual ~OutlookSession();
    /** The running Outlook, or nullptr when none runs. */
    virtual std::shared_ptr<OutlookApplication> getRunning() = 0;
    /** A newly started Outlook, or nullptr when none can be started. */
    virtual std::shared_ptr<OutlookApplication> create() = 0;
};
