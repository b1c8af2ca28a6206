#pragma once

#include "reading/MessageDisplay.h"
#include "reading/msg/OutlookSession.h"

#include <QString>

#include <functional>
#include <memory>

class ParameterTable;
class Prompts;

/**
 * @short Reads an Outlook item file (.msg) into a MessageDisplay.
 *
 * The item is opened through an OutlookSession (on this platform the
 * native .msg reader) from a "tmp_" copy beside the file, and fills the
 * same fields, views and first attachment list as an Internet message.
 * The references to Outlook and to the item stay after the read, so the
 * attachment commands can save the item's attachments.
 */
class OutlookItemReader
{
public:
    static const QString UnavailableMessage; // Outlook can be neither reached nor started
    static const QString OpenFailedMessage;  // the item cannot be opened, "(1)"
    static const QString PassphraseMessage;  // asks for the key's pass phrase before a re-read
    static const QString UnstableGpgMessage; // "GPG環境が不安定です"
    /** Reads of one item while its body still says it is encrypted. */
    static constexpr int MaxReadsPerItem = 5;

    /**
     * @p dataFolder holds the working folder "mail_dat"; @p parameters gives
     * ZOOM, ZoomFixed, RemoveLF and MailAccount1..10 (null: defaults, no
     * accounts); @p prompts shows the pass-phrase request (null: the text
     * is only added to the display's messages).
     */
    OutlookItemReader(OutlookSession* session, const QString& dataFolder,
                      ParameterTable* parameters, Prompts* prompts = nullptr);

    /** pmode flags of the window (bit 0: a stored message was displayed). */
    void setPmode(quint16 pmode) { m_pmode = pmode; }
    /** Screen dpi for the icon sizes; 0 skips fetching type names and icons. */
    void setIconDpi(int dpi) { m_iconDpi = dpi; }
    /** The pause between Outlook calls; Delay by default. */
    void setDelay(std::function<void(int)> delay) { m_delay = std::move(delay); }

    /** Reads the item file @p path; the result stays in display() until the next read. */
    const MessageDisplay& ReadOutlookItem(const QString& path);

    const MessageDisplay& display() const { return m_display; }
    MessageDisplay& display() { return m_display; }

    /** Item reads since start-up or the last reset. */
    int MsgReadCounter() const { return m_readCounter; }
    /** Displaying a stored message starts the count again. */
    void resetMsgReadCounter() { m_readCounter = 0; }
    /** Set once an item has been read. */
    bool OlkFlg() const { return m_olkFlg; }
    /** The "tmp_" copy the last item was read from. */
    QString mwk_MessageFile() const { return m_mwkMessageFile; }

    std::shared_ptr<OutlookApplication> LOutlook() const { return m_outlook; }
    std::shared_ptr<OutlookNamespace> LNamespace() const { return m_namespace; }
    std::shared_ptr<OutlookItem> LMItem() const { return m_item; }
    /** Drops the references (program end). */
    void release();

    /**
     * The Outlook route of the attachment commands: the first attachment of
     * the item read whose text value equals @p caption, saved to @p path
     * with SaveAsFile. False with @p error when there is none or it fails.
     */
    bool saveAttachment(const QString& caption, const QString& path, QString* error = nullptr);
    /**
     * The same for the attachment with number @p number (1 to the count,
     * as AttachmentItem::part holds it), whatever its text value.
     */
    bool saveAttachmentAt(int number, const QString& path, QString* error = nullptr);

    /**
     * The "RemoveLF" treatment: with @p on, every CR LF LF becomes CR LF,
     * then every CR LF CR LF becomes CR LF; otherwise @p text is unchanged.
     */
    static QString removeLF(const QString& text, bool on);
    /** Edit4 from the sender-name value. */
    static QString senderName(const QString& value);
    /** Edit6 from the received-by name value (before the account mapping). */
    static QString recipientName(const QString& value);
    /**
     * Edit7 from the received-by address value: an Exchange directory name
     * gives the address of the first "Outlook" account holding @p edit6.
     */
    static QString recipientAddress(const QString& value, const QString& edit6,
                                    const QStringList& accounts);

private:
    void read(const QString& path);
    void pause(int ms);
    void inform(const QString& text);
    QString textProperty(quint32 tag) const;
    QString bodyText(bool removeLineFeeds);
    void listAttachments(const QString& path);

    OutlookSession* m_session;
    QString m_dataFolder;
    ParameterTable* m_parameters;
    Prompts* m_prompts;
    std::function<void(int)> m_delay;
    quint16 m_pmode = 0;
    int m_iconDpi = 96;

    int m_readCounter = 0;
    int m_chainReads = 0;
    bool m_olkFlg = false;
    bool m_unstableShown = false;
    QString m_mwkMessageFile;
    std::shared_ptr<OutlookApplication> m_outlook;
    std::shared_ptr<OutlookNamespace> m_namespace;
    std::shared_ptr<OutlookItem> m_item;
    MessageDisplay m_display;
};
