/*
 * Holds the program's commands, and the menus that show them, as static tables. commandTable()
 * lists every command once with its caption, category, shortcut and hint. The menu tables refer to
 * commands by name, and createCommandActions() turns each command row into a QAction keyed by that
 * name. A menu row with no caption of its own gives nullptr, and rows with an empty name name no
 * command. Each table is built on the first call and returned by const reference, so all callers
 * share one copy.
 */
#include "shell/ui/CommandTable.h"

#include <QAction>

namespace {

// kFile, kOperation, kSettings and kHelp equal the captions of the matching top menus in
// mainMenuTable(). kTheme lacks the theme menu's mnemonic suffix.
const char* const kFile = "ファイル (&F)";
const char* const kOperation = "操作 (&C)";
const char* const kSettings = "設定 (&S)";
const char* const kEdit = "編集 (&E)";
const char* const kHelp = "ヘルプ (&H)";
const char* const kTheme = "アプリ・テーマ設定";

} // namespace

const QList<CommandInfo>& commandTable()
{
    // Each row gives the command name, its caption, its category, an optional shortcut, an
    // optional hint of the form "tooltip|status tip", and the two flags that
    // createCommandActions() reads as checkable and enabled at start. Names must stay unique,
    // since they key the action hash.
    static const QList<CommandInfo> table = {
        {"MessageOpen", "メールを開く", kFile, nullptr, nullptr, true, false},
        {"MessageSave", "メールを保存する", kFile, nullptr, nullptr, false, false},
        {"ArchiveImport", "メールアーカイブの取り込み", kFile, nullptr,
         "メールアーカイブの取り込み|Maildir, メールファイルのフォルダ, mbox "
         "ファイルをDBに取り込みます",
         true, false},
        {"FontBarShow", "フォントメニューバー表示", kFile, nullptr, nullptr, false, false},
        {"ButtonBarShow", "ボタンメニューバー表示", kFile, nullptr, nullptr, false, false},
        {"PramExp", "パラメータ設定エクスポート", kFile, nullptr, nullptr, true, false},
        {"PramInp", "パラメータ設定インポート", kFile, nullptr, nullptr, true, false},
        {"FileExit1", "終了(&X)", kFile, nullptr, "終了|アプリケーションを終了します", true, false},
        {"SavetoDisk", "名前をつけて保存", kFile, "Ctrl+N", nullptr, true, false},
        {"OpenWith", "規定のプログラムで開く", kFile, "Ctrl+O", nullptr, true, false},
        {"DecryptGpg", "GnuPG復号", kFile, nullptr, nullptr, true, false},
        {"SaveToDiskDGpg", "GnuPG復号して保存", kFile, nullptr, nullptr, true, false},
        {"SaveToDiskA1", "SaveToDiskA1", kFile, nullptr, nullptr, true, false},
        {"SaveToDiskA2", "SaveToDiskA2", kFile, nullptr, nullptr, true, false},
        {"DecryptTnefA1", "DecryptTnefA1", kFile, nullptr, nullptr, true, false},
        {"DecryptGpgA1", "DecryptGpgA1", kFile, nullptr, nullptr, true, false},
        {"OpenWithA1", "OpenWithA1", kFile, nullptr, nullptr, true, false},
        {"OpenWithA2", "OpenWithA2", kFile, nullptr, nullptr, true, false},
        {"SaveToDiskD1Gpg", "SaveToDiskD1Gpg", kFile, nullptr, nullptr, true, false},
        {"SaveToDiskD2Gpg", "SaveToDiskD2Gpg", kFile, nullptr, nullptr, true, false},
        {"OpenWithRTF", "OpenWithRTF", kFile, nullptr, nullptr, true, false},
        {"OpenWithTXT", "OpenWithTXT", kFile, nullptr, nullptr, true, false},
        {"FileSetA", "一括選択", kFile, nullptr, nullptr, true, false},
        {"FileSetS", "個別選択", kFile, nullptr, nullptr, true, false},
        {"ListOnOff", "List OnOff", kFile, nullptr, nullptr, true, false},
        {"DBUpdate", "DB更新", kOperation, nullptr, nullptr, false, false},
        {"DBConnect", "DB接続", kOperation, nullptr, nullptr, true, false},
        {"DBSelect", "DB検索", kOperation, nullptr, nullptr, true, false},
        {"DispMsgDat", "メッセージの表示", kOperation, "Ctrl+R", nullptr, false, false},
        {"ExprtMsgFile", "メッセージファイルのエクスポート", kOperation, "Ctrl+T", nullptr, false,
         false},
        {"DelMsgDat", "メッセージの削除", kOperation, "Ctrl+Del", nullptr, false, false},
        {"DBBackup", "DBFile Backup", kOperation, nullptr, nullptr, true, true},
        {"MLSender", "Mail Sender", kOperation, nullptr, nullptr, true, true},
        {"Zoom_DecMgn", "表示倍率－", kOperation, nullptr, nullptr, false, false},
        {"Zoom_IncMgn", "表示倍率＋", kOperation, nullptr, nullptr, false, false},
        {"EditorPrint", "Doc印刷", kOperation, "Ctrl+P", nullptr, true, false},
        {"SetListFontSize", "フォントサイズ", kOperation, nullptr, nullptr, false, false},
        {"DBFileSet", "DBファイル設定", kSettings, nullptr, nullptr, true, false},
        {"DispTAB1", "書誌情報TAB", kSettings, nullptr, nullptr, true, true},
        {"DispTAB3", "パラメータ設定TAB", kSettings, nullptr, nullptr, true, true},
        {"Theme0", "システム設定を使用する(&Z)", kTheme, nullptr, nullptr, true, true},
        {"Theme1", "ライト(&Y)", kTheme, nullptr, nullptr, true, true},
        {"Theme2", "ダーク (&D)", kTheme, nullptr, nullptr, true, true},
        {"Theme3", "オーロラ(&W)", kTheme, nullptr, nullptr, true, true},
        {"Theme4", "クラシック(&X)", kTheme, nullptr, nullptr, true, true},
        {"InsertC1", "宛先名挿入 [$ToName]", kEdit, nullptr, nullptr, true, false},
        {"InsertC2", "差出人名挿入 [$FrmName]", kEdit, nullptr, nullptr, true, false},
        {"InsertC3", "差出人アドレス挿入 [$FrmAddress]", kEdit, nullptr, nullptr, true, false},
        {"EditUndo1", "元に戻す(&U)", "Edit", "Ctrl+Z", "元に戻す|直前の操作を元に戻します", true,
         false},
        {"EditCut1", "切り取り(&T)", "Edit", "Ctrl+X",
         "切り取り|選択部分を切り取ってクリップボードに入れます", true, false},
        {"EditCopy1", "コピー(&C)", "Edit", "Ctrl+C",
         "コピー|選択部分をコピーしてクリップボードに入れます", true, false},
        {"EditPaste1", "貼り付け(&P)", "Edit", "Ctrl+V",
         "貼り付け|クリップボードの内容を挿入します", true, false},
        {"Hcontents", "目次", kHelp, nullptr, nullptr, true, false},
        {"Hkeyword", "キーワード", kHelp, nullptr, nullptr, true, false},
        {"About", "バージョン情報", kHelp, nullptr, nullptr, true, false},
    };
    return table;
}

const QList<MenuInfo>& mainMenuTable()
{
    // Each top menu row gives its object name, its caption and its entries. Only the settings row
    // also carries a submenu, the theme menu, with its own name, caption and entries. Entry
    // captions here often add a mnemonic to the command caption, as "DB更新 (&D)" does for DBUpdate.
    // A nullptr caption, as for FileExit1, gives none of its own.
    static const QList<MenuInfo> table = {
        {"FileMenu",
         "ファイル (&F)",
         {{"MessageOpen", "メールを開く (&O)"},
          {"MessageSave", "メールを保存する (&M)"},
          {"", nullptr},
          {"ArchiveImport", "メールアーカイブの取り込み (&A)"},
          {"", nullptr},
          {"FontBarShow", "フォントメニューバー表示 (&F)"},
          {"ButtonBarShow", "ボタンメニューバー表示 (&B)"},
          {"", nullptr},
          {"PramExp", "パラメータ設定エクスポート(&E)"},
          {"PramInp", "パラメータ設定インポート(&I)"},
          {"", nullptr},
          {"FileExit1", nullptr}}},
        {"OperationMenu",
         "操作 (&C)",
         {{"DBUpdate", "DB更新 (&D)"},
          {"DBConnect", "DB接続 (&C)"},
          {"", nullptr},
          {"DBSelect", "DB検索 (&R)"},
          {"", nullptr},
          {"DispMsgDat", "メッセージの表示 (&M)"},
          {"ExprtMsgFile", "メッセージファイルのエクスポート (&E)"},
          {"", nullptr},
          {"DBBackup", "DBファイルのバックアップ (&B)"},
          {"", nullptr},
          {"MLSender", "メールの一斉送信 (&S)"}}},
        {"SettingsMenu",
         "設定 (&S)",
         {{"DBFileSet", "DBファイル設定(&D)"},
          {"", nullptr},
          {"DispTAB1", "書誌情報TAB(&T)"},
          {"DispTAB3", "パラメータ設定TAB(&A)"},
          {"", nullptr}},
         "ThemeMenu",
         "アプリ・テーマ設定 (&Z)",
         {{"Theme0", nullptr},
          {"Theme1", nullptr},
          {"Theme2", nullptr},
          {"Theme3", nullptr},
          {"Theme4", nullptr}}},
        {"HelpMenu",
         "ヘルプ (&H)",
         {{"Hcontents", "目次 (&I)"},
          {"Hkeyword", "キーワード(&Y)"},
          {"", nullptr},
          {"About", "バージョン情報 (&V)"}}},
    };
    return table;
}

const QList<MenuEntry>& buttonBarTable()
{
    // The button bar names commands the same way. Only the two zoom buttons give short captions of
    // their own, in place of the command captions "表示倍率－" and "表示倍率＋".
    static const QList<MenuEntry> table = {
        {"MessageOpen", nullptr},
        {"", nullptr},
        {"DBUpdate", nullptr},
        {"DBConnect", nullptr},
        {"", nullptr},
        {"DBSelect", nullptr},
        {"Zoom_DecMgn", "縮小表示"},
        {"Zoom_IncMgn", "拡大表示"},
    };
    return table;
}

const QList<MenuEntry>& contextMenuTable()
{
    // The context menu reuses commands by name. Here FontBarShow and ButtonBarShow give no caption
    // of their own, unlike in the file menu.
    static const QList<MenuEntry> table = {
        {"EditorPrint", "テキストメッセージ印刷 (&T)"},
        {"", nullptr},
        {"FontBarShow", nullptr},
        {"ButtonBarShow", nullptr},
        {"", nullptr},
        {"PramExp", "パラメータ設定エクスポート (&E)"},
        {"PramInp", "パラメータ設定インポート (&I)"},
    };
    return table;
}

const QList<MenuEntry>& attachmentMenu1Table()
{
    // The first attachment menu has both decrypt entries. The second one below leaves out
    // DecryptGpg and gives SaveToDiskDGpg the mnemonic &E instead of &H.
    static const QList<MenuEntry> table = {
        {"SavetoDisk", "名前をつけて保存 (&N)"},
        {"OpenWith", "規定のプログラムで開く (&W)"},
        {"", nullptr},
        {"DecryptGpg", "GnuPG復号 (&G)"},
        {"SaveToDiskDGpg", "GnuPG復号して保存 (&H)"},
    };
    return table;
}

const QList<MenuEntry>& attachmentMenu2Table()
{
    static const QList<MenuEntry> table = {
        {"SavetoDisk", "名前をつけて保存 (&N)"},
        {"OpenWith", "規定のプログラムで開く (&W)"},
        {"", nullptr},
        {"SaveToDiskDGpg", "GnuPG復号して保存 (&E)"},
    };
    return table;
}

QHash<QString, QAction*> createCommandActions(QObject* owner)
{
    QHash<QString, QAction*> actions;
    // Every command row becomes one action whatever menus use it, so a command listed in no menu,
    // such as DelMsgDat, still gets an action.
    for (const CommandInfo& c : commandTable()) {
        // Captions, categories and hints hold Japanese text and are read as UTF-8. Shortcuts are
        // plain ASCII names such as "Ctrl+Del" and are read as Latin-1.
        auto* action = new QAction(QString::fromUtf8(c.caption), owner);
        action->setObjectName(QString::fromUtf8(c.name));
        // The category is kept as the dynamic property "category".
        action->setProperty("category", QString::fromUtf8(c.category));
        if (c.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
        // Rows with a null hint set no tooltip or status tip.
        if (c.hint) {
            const QString hint = QString::fromUtf8(c.hint);
            action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            // section() with start 1 takes everything after the first '|'. "終了|アプリケーションを終了します"
            // gives the tooltip "終了" and the status tip "アプリケーションを終了します".
            action->setStatusTip(hint.section(QLatin1Char('|'), 1));
        }
        action->setCheckable(c.checkable);
        action->setEnabled(c.enabledAtStart);
        // The owner parents each action, so the hash holds pointers without owning them. A
        // repeated name would replace the earlier entry in the hash while both actions stay alive.
        actions.insert(action->objectName(), action);
    }
    return actions;
}
