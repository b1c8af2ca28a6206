#pragma once

#include <QString>

/**
 * @short What the sending workbench keeps while the program runs.
 *
 * The fields follow the workbench's controls by their own rules (see the
 * mail page) and are what the settings file receives at close, section
 * "Connection"; the senders read them at send time.
 */
struct SendingState
{
    QString Msg_FromNameStr;
    QString My_MailAddressStr;
    QString My_MailSubjectStr;
    QString ExchangerAccountStr;
    QString SMTP_HostStr = QStringLiteral("localhost");
    QString SMTP_PortStr = QStringLiteral("25");
    QString SMTP_UserStr;
    /** Last folder of the list's and the template's file dialogs. */
    QString LData_Path;
    /** 0 Outlook, 1 Thunderbird. */
    int MailerIndx = 0;
    /** 0 ISO-2022-JP, 1 UTF-8. */
    int Mail_Encode = 0;
    /** 0 "メーラー送信", 1 "ダイレクト送信". */
    int Mail_Tabindx = 0;
};
