#pragma once

#include <QString>

/**
 * @short The state that the main window's command handlers share.
 *
 * One plain struct owned by the main window; field names are the ones the
 * handlers use throughout the program.
 */
struct MainState
{
    // Start-up and settings
    QString MyAppDataPath; ///< data folder, without a trailing separator
    QString IniFilePath;   ///< full path of the settings file
    QString ProgramPath;   ///< program folder, with a trailing separator
    QString CompiledHelpFile;
    bool common_ConfigFlg = false;
    bool emb_Flg = false;
    bool Semafore_Flg = false;
    int SemaforeHandle = -1;
    unsigned short StyleNum = 0;
    int CDpi = 96;
    double CFunc = 1.0;

    // Reading
    QString MessageFile;
    QString awk_MessageFile;
    QString mwk_MessageFile;
    QString MLItemFileStr;
    QString DcrMLItemFileStr;
    QString ExecuteFile;
    int MDatType = 0;
    bool JISFlg = false;
    bool TnefFlg = false;
    bool TerminateState = false;
    int MsgReadCounter = 0;
    bool ZoomFixedFlg = true;
    bool OlkFlg = false;
    /** bit 0: a stored message was displayed or deleted; bit 4: the stored
     *  message list is open; bit 8: the open list floats. */
    unsigned short pmode = 0;

    // Store
    bool ReconnectFlg = true;

    // Appearance
    bool EditorEnterOn = false;
    bool FUpdating = false;
    int DBLstFrmFontSize = 8;
};
