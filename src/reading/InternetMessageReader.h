#pragma once

#include "reading/MessageDisplay.h"
#include "reading/MimeMessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class ParameterTable;

/** What a read asks the OpenPGP decryption to do. */
struct PgpDecryptRequest
{
    enum class Source
    {
        /** A plain-text part carries an armoured message inline. */
        InlinePart,
        /** The whole file is an armoured message (no parts). */
        ArmouredFile,
    };
    Source source = Source::InlinePart;
    /**
     * The text to decrypt, as lines: the part's lines, or for an armoured
     * file the header lines holding the armour line, one empty line and the
     * body lines.
     */
    QStringList lines;
    /** The armoured text is ISO-2022-JP (from the lines after the armour line). */
    bool JISFlg = false;
};

/**
 * @short Reads an Internet message file into a MessageDisplay.
 *
 * The core of showing a message, free of widgets: the main window and the
 * command line call the same read and show its result. The parsed message
 * stays available after the read for the attachment commands.
 *
 * Seams for the readers that come after the MIME walk:
 * - TNEF: parseTnef extracts a winmail.dat stream into a folder; without it
 *   a TNEF attachment is listed but not extracted.
 * - OpenPGP: decryptPgp is called where an armoured text is found; it puts
 *   the decrypted text into the display's record.body, and returns false
 *   when the read must end there (no usable GnuPG path).
 * - Outlook items (.msg) fill the same MessageDisplay with their own reader
 *   and use ClearMessageView, applyZoomParameters and ShowHtmlText from here.
 */
class InternetMessageReader
{
public:
    /** TNEF extraction: parse @p tnefFile into @p outFolder; false with @p error on failure. */
    using TnefParser =
        std::function<bool(const QString& tnefFile, const QString& outFolder, QString* error)>;
    /** OpenPGP decryption during a read; false ends the read. */
    using PgpDecryptor = std::function<bool(const PgpDecryptRequest&, MessageDisplay&)>;

    static const QString ShownStatusText; // "メッセージを表示しました"
    static const QString ArmourLine;      // "-----BEGIN PGP MESSAGE-----"

    /**
     * @p dataFolder holds the working folder "mail_dat"; @p parameters gives
     * ZOOM, ZoomFixed and MailAccount1..10 (null: defaults, no accounts).
     */
    InternetMessageReader(const QString& dataFolder, ParameterTable* parameters);

    void setTnefParser(TnefParser parser) { m_parseTnef = std::move(parser); }
    void setPgpDecryptor(PgpDecryptor decryptor) { m_decryptPgp = std::move(decryptor); }
    /** pmode flags of the window (bit 0: a stored message was displayed). */
    void setPmode(quint16 pmode) { m_pmode = pmode; }
    /** Screen dpi for the icon sizes; 0 skips fetching type names and icons. */
    void setIconDpi(int dpi) { m_iconDpi = dpi; }

    /** Reads @p path; the result stays in display() until the next read or clear. */
    const MessageDisplay& ReadInternetMessage(const QString& path);
    /**
     * Reads only what storing a message needs, from the file's bytes: the
     * record (the eight fields, the body, MDatType) exactly as
     * ReadInternetMessage() fills it for a file holding @p bytes, and the
     * states openPgpFound, JISFlg, dbUpdateEnabled and completed (an
     * armoured text goes to the decryptor as there). What only the
     * window shows is left empty: the file's text (memo1, memo2), the HTML
     * text and the attachment lists; TNEF streams are not extracted. The
     * parsed message is kept as after ReadInternetMessage().
     */
    const MessageDisplay& ReadRecord(const QByteArray& bytes);
    /** Empties the display and forgets the message. */
    void ClearMessageView();

    const MessageDisplay& display() const { return m_display; }
    MessageDisplay& display() { return m_display; }
    /** The message last read (attachments are found and saved through it). */
    const MimeMessage& message() const { return m_message; }
    QString dataFolder() const { return m_dataFolder; }

    /**
     * Writes the first list's attachment @p caption into the working folder
     * (plain file name) and returns its path; empty when not found or not
     * written (@p error says why).
     */
    QString writeWorkingCopy(const QString& caption, QString* error = nullptr) const;
    /**
     * Writes the attachment part @p part (AttachmentItem::part) into the
     * working folder under its plain file name and returns the path; empty
     * when it is no attachment part or is not written (@p error says why).
     */
    QString writeWorkingCopy(int part, QString* error = nullptr) const;

    /** Reads ZOOM (default "70") and ZoomFixed (default "1") into @p display. */
    static void applyZoomParameters(ParameterTable* parameters, MessageDisplay& display);
    /** Shows @p html in the HTML view at @p zoom (page 0, tab visible, zoom commands on). */
    static void ShowHtmlText(MessageDisplay& display, const QString& html, double zoom);
    /** True when @p lines hold the armour line (any letter case); sets @p jis. */
    static bool findArmour(const QStringList& lines, bool* jis);

private:
    /** @p raw null: the file could not be opened. */
    const MessageDisplay& readMessage(const QByteArray* raw, bool recordOnly);
    void readParts();
    void readWithoutParts();
    void addAttachment(int partIndex, int& counter);
    void DecryptTnefA1();
    bool decrypt(const PgpDecryptRequest& request);

    QString m_dataFolder;
    ParameterTable* m_parameters;
    TnefParser m_parseTnef;
    PgpDecryptor m_decryptPgp;
    quint16 m_pmode = 0;
    int m_iconDpi = 96;
    bool m_ended = false;
    /** The read under way fills only the record (see ReadRecord()). */
    bool m_recordOnly = false;
    MimeMessage m_message;
    MessageDisplay m_display;
};
