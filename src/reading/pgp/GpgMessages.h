#pragma once

#include <QString>

/**
 * @short The texts the OpenPGP support shows, as the user sees them.
 */
namespace GpgMessages {

/** The GnuPG path is unusable (list commands, armoured file). */
inline QString GpgPathMissing()
{
    return QStringLiteral("GPG.exeのパス設定をしてください");
}
/** The GnuPG path is unusable while an inline part is read. */
inline QString GpgPathMissingInline()
{
    return QStringLiteral("GPG2.exeのパス設定をしてください");
}
/** GnuPG has not ended in time. */
inline QString TimeOut()
{
    return QStringLiteral("GPG(Kleopatra) "
                          "が機能していません\r\nパスキー入力画面が表示しないときはKleopatraを起動"
                          "して再度実行してください");
}
/** Shown when a wait for GnuPG has ended. */
inline QString Completed()
{
    return QStringLiteral("復号完了");
}
/** The item was decrypted already. */
inline QString AlreadyDecrypted()
{
    return QStringLiteral("復号済みです");
}
/** No working copy to decrypt and save. */
inline QString NoWorkFile()
{
    return QStringLiteral("処理ファイルはありません）");
}
/** The item carries no OpenPGP data. */
inline QString NotGpgData()
{
    return QStringLiteral("このデータはGPG暗号化データではありません");
}
/** A second-list item without an OpenPGP extension. */
inline QString NotEncryptedFile()
{
    return QStringLiteral("暗号化ファイルではありません");
}
/** Caption part of an item that was decrypted already. */
inline QString UntitledAttachment()
{
    return QStringLiteral("無題の添付ファイル");
}
/** Status text while GnuPG runs (reading and the save commands). */
inline QString Waiting()
{
    return QStringLiteral("［GnuPGP]復号処理エージェント起動中です -- "
                          "お待ちください（起動に長時間がかかる場合があります）");
}
/** Status text while GnuPG runs for "GnuPG復号". */
inline QString WaitingDecrypt()
{
    return QStringLiteral("［GnuPGP]復号処理エージェント起動中です -- "
                          "お待ちください(起動に長時間がかかる場合があります)");
}

} // namespace GpgMessages
