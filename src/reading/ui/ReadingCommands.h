#pragma once

#include "reading/InternetMessageReader.h"
#include "reading/ReadOutlookItem.h"
#include "reading/ui/HtmlView.h"
#include "shell/ui/MessageViewer.h"

#include <QObject>
#include <QPointer>

#include <functional>

class FrmPomkari;
class QListWidget;
class QListWidgetItem;

/**
 * @short The reading commands of the main window.
 *
 * Reads message files into the window's views (the MessageViewer the other
 * subsystems call), runs the attachment commands of both lists, the TNEF
 * extraction and the HTML zoom.
 */
class ReadingCommands : public QObject, public MessageViewer
{
    Q_OBJECT
public:
    /** Item data of both lists: the part an item stands for (AttachmentItem::part). */
    static constexpr int PartRole = Qt::UserRole;
    /** Item data of both lists: the item's file (AttachmentItem::workingPath). */
    static constexpr int PathRole = Qt::UserRole + 1;
    /** The part @p item stands for; -1 for none or an extracted file. */
    static int partOf(const QListWidgetItem* item);

    ReadingCommands(FrmPomkari& window, QObject* parent = nullptr);
    ~ReadingCommands() override;

    void ReadInternetMessage(const QString& path) override;
    void ReadOutlookItem(const QString& path) override;

    /** The reader that fills the views; its message is the one on screen. */
    InternetMessageReader& reader() { return m_reader; }
    /** The reader of Outlook item files. */
    OutlookItemReader& outlookReader() { return *m_outlookReader; }
    /** Replaces the Outlook session (tests use a scripted one). */
    void setOutlookSession(std::unique_ptr<OutlookSession> session);

    /** The message on screen came from an Outlook item: its attachments are the item's. */
    bool outlookItemShown() const { return outlookRoute(); }

    /** The file the last Internet message read was started on; empty before one. */
    QString currentMessagePath() const { return m_messagePath; }

    /**
     * Writes the part @p part of the decrypted message behind the second
     * list to @p path; false when that message has no such attachment.
     */
    using SecondListSource = std::function<bool(int part, const QString& path)>;
    /** The OpenPGP commands provide the data of a decrypted message's attachments. */
    void setSecondListSource(SecondListSource source) { m_secondListSource = std::move(source); }

    /** Copies a read's result into the window's fields, views and lists. */
    void showDisplay(const MessageDisplay& display);

    /** Shows @p html in the HTML view, creating the view on demand. */
    void ShowHtmlText(const QString& html, double zoom);
    /** The HTML view, or null while it is closed. */
    HtmlView* htmlView() const { return m_html; }
    void closeHtmlView();

    /** Extracts a TNEF file into "mail_dat/2nd" and fills the second list. */
    bool extractTnef(const QString& tnefFile, QString* error);

    /** Opens a file with its desktop program and waits; a message when none. */
    void OpenWithAssociated(const QString& path);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void fillList(QListWidget* list, const QList<AttachmentItem>& items,
                  const std::shared_ptr<FileAssociationDetails>& icons);
    QString selectedCaption(QListWidget* list) const;
    QListWidgetItem* selectedItem(QListWidget* list) const;
    /** The file a second-list item extracted from a TNEF attachment lies in. */
    QString extractedFile(const QListWidgetItem* item) const;
    int attachmentPage() const;

    void ListView1Select();
    void ListView1DblClick();
    void ListView2Select();
    void SavetoDiskExecute();
    void SaveToDiskA1Execute();
    void SaveToDiskA2Execute();
    void OpenWithExecute();
    void OpenWithA1Execute();
    void OpenWithA2Execute();
    void DecryptTnefA1Execute();
    void ZoomExecute(double step);
    void deleteExecuteFile();
    /** True when the attachment commands go through the Outlook item. */
    bool outlookRoute() const { return m_outlookShown; }

    FrmPomkari& m_window;
    InternetMessageReader m_reader;
    std::unique_ptr<OutlookSession> m_session;
    std::unique_ptr<OutlookItemReader> m_outlookReader;
    /** The message on screen came from an Outlook item. */
    bool m_outlookShown = false;
    QPointer<HtmlView> m_html;
    QString m_messagePath;
    SecondListSource m_secondListSource;
};
