#pragma once

#include "reading/MimeMessage.h"
#include "reading/pgp/GpgDecryptor.h"
#include "reading/pgp/GpgRunner.h"
#include "reading/pgp/GpgView.h"
#include "reading/pgp/PgpMessageAccess.h"
#include "reading/ui/ReadingCommands.h"

#include <QObject>
#include <QPointer>

#include <memory>

class FileAssociationDetails;
class FrmPomkari;
struct MessageDisplay;
struct PgpDecryptRequest;

/**
 * @short The OpenPGP commands of the main window.
 *
 * Decrypts armoured content while a message is read (as the reader's
 * OpenPGP seam) and runs the GnuPG commands of both attachment lists:
 * "GnuPG復号" (`DecryptGpg`, also the double click on an encrypted item)
 * and "GnuPG復号して保存" (`SaveToDiskDGpg`). The work itself is done by a
 * GpgDecryptor; this class is its window (GpgView) and its MIME side
 * (PgpMessageAccess): the attachments of the message on screen, and the
 * decrypted message kept for the second list.
 *
 * The decrypted message is forgotten whenever the second list is emptied,
 * so the second list's save and open commands never take data from a
 * message that is no longer listed.
 */
class PgpCommands : public QObject, public GpgView, public PgpMessageAccess
{
    Q_OBJECT
public:
    PgpCommands(FrmPomkari& window, ReadingCommands& reading, QObject* parent = nullptr);
    ~PgpCommands() override;

    /** The runner of every decryption (tests shorten its time-out). */
    GpgRunner& runner() { return m_runner; }
    /** The decrypted message behind the second list; empty when there is none. */
    const MimeMessage& decryptedMessage() const { return m_decrypted; }
    /** The icon cache of the second list as the last decryption filled it. */
    const FileAssociationDetails* secondListIcons() const { return m_icons2.get(); }

    /**
     * Writes the attachment part @p part of the decrypted message (the part
     * a second-list item stands for) to @p path. False when there is none or
     * it cannot be written.
     */
    bool saveDecryptedAttachment(int part, const QString& path);

    // GpgView
    void setStatusText(const QString& text) override;
    void setActionEnabled(const QString& action, bool enabled) override;
    void clearTextView() override;
    void setTextView(const QString& text) override;
    void showHtml(const QString& html, double zoomFactor) override;
    void setZoomFixed(bool fixed) override;
    void showFirstListTab() override;
    void clearSecondList() override;
    void addSecondListItem(const QString& caption, const QString& iconExtension, int part) override;

    // PgpMessageAccess
    bool saveReadAttachment(const AttachmentSelection& item, const QString& path) override;
    bool saveSecondListItem(const AttachmentSelection& item, const QString& path) override;
    DecryptedContent loadDecryptedMessage(const QString& path) override;
    DecryptedContent parseDecryptedFile(const QString& path) override;

private:
    bool decryptOnRead(const PgpDecryptRequest& request, MessageDisplay& display);
    void remember(const GpgWorkFiles& files);
    GpgDecryptor::ListSelection selection(int page) const;
    void forgetDecryptedMessage();
    static DecryptedContent describe(MimeMessage& message);

    void DecryptGpgExecute();
    void SaveToDiskDGpgExecute();
    void DecryptGpgA1Execute();
    void SaveToDiskD1GpgExecute();
    void SaveToDiskD2GpgExecute();

    FrmPomkari& m_window;
    ReadingCommands& m_reading;
    QPointer<ReadingCommands> m_readingAlive;
    GpgRunner m_runner;
    GpgDecryptor m_decryptor;
    MimeMessage m_decrypted;
    std::shared_ptr<FileAssociationDetails> m_icons2;
    int m_imageCounter = 0;
};
