#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

struct Command
{
    const char* name;
    int (*run)(const QStringList&);
    const char* usageJa;
    const char* usageEn;
};

const Command kCommands[] = {
    {"show", cli::runShow, "show FILE                メッセージファイルを読み、JSON で表示",
     "show FILE                read a message file and print it as JSON"},
    {"store", cli::runStore, "store FILE...            メッセージを DB に保存 (DB更新と同じ)",
     "store FILE...            store messages as the window's DB update does"},
    {"create-store", cli::runCreateStore, "create-store PATH        空の DB ファイルを作成",
     "create-store PATH        create an empty store file"},
    {"search", cli::runSearch, "search [条件...]          DB を検索 (条件は search --help)",
     "search [CRITERIA...]     search the store (criteria: search --help)"},
    {"export", cli::runExport, "export --id ID --date D  保存メッセージのファイルを出力",
     "export --id ID --date D  write a stored message's file"},
    {"import", cli::runImport,
     "import PATH...           メール・フォルダ・Maildir・mbox を一括で DB に保存",
     "import PATH...           store whole archives: files, folders, Maildir, mbox"},
    {"index", cli::runIndex, "index                    検索の候補索引を作成・更新",
     "index                    add or bring up to date the search's candidate index"},
    {"tnef", cli::runTnef, "tnef FILE DIR            TNEF ファイルの添付を DIR に展開",
     "tnef FILE DIR            extract a TNEF file's attachments into DIR"},
    {"send", cli::runSend,
     "send [オプション]        保存済みの一斉送信を SMTP で実行 (send --help)",
     "send [OPTIONS]           run the saved mailing over SMTP (see send --help)"},
};

void printUsage(FILE* to)
{
    QTextStream out(to);
    out << "使い方: pomkari-cli コマンド [引数...]\n";
    for (const Command& c : kCommands)
        out << "  " << QString::fromUtf8(c.usageJa) << "\n";
    out << "\nUsage: pomkari-cli COMMAND [ARGS...]\n";
    for (const Command& c : kCommands)
        out << "  " << QString::fromUtf8(c.usageEn) << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h" ||
        args.first() == "help") {
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const Command& c : kCommands) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    QTextStream(stderr) << "pomkari-cli: 不明なコマンド / unknown command: " << name << "\n";
    printUsage(stderr);
    return 2;
}
