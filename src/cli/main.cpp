/*
 * Entry point of the command-line tool. It handles no arguments, help and version requests itself,
 * then matches the first argument against the names in kCommands. The matched command's function
 * receives the remaining arguments and returns the exit status. The same table also drives the
 * help text, so adding a command there adds it to both the dispatch and the usage listing.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "shell/ProgramVersion.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// One subcommand: the exact name typed on the command line, the function that runs it, and one
// usage line for each language.
struct Command
{
    const char* name;
    int (*run)(const QStringList&);
    const char* usageJa;
    const char* usageEn;
};

// Lookup and the usage listing both follow this order. Export's usage strings embed a newline and
// indentation so that they print as two lines.
const Command kCommands[] = {
    {"show", cli::runShow, "show FILE                メッセージファイルを読み、JSON で表示",
     "show FILE                read a message file and print it as JSON"},
    {"store", cli::runStore, "store FILE...            メッセージを DB に保存 (DB更新と同じ)",
     "store FILE...            store messages as the window's DB update does"},
    {"create-store", cli::runCreateStore, "create-store PATH        空の DB ファイルを作成",
     "create-store PATH        create an empty store file"},
    {"search", cli::runSearch, "search [条件...]          DB を検索 (条件は search --help)",
     "search [CRITERIA...]     search the store (criteria: search --help)"},
    {"export", cli::runExport,
     "export --id ID --date D  保存メッセージのファイルを出力\n"
     "  export --maildir DIR | --mbox FILE [条件...|--all]  選んだメールを書き出し",
     "export --id ID --date D  write a stored message's file\n"
     "  export --maildir DIR | --mbox FILE [CRITERIA...|--all]  write the selected "
     "messages"},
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

// Prints the Japanese block, then the English block, each with the same command lines from
// kCommands and a --version entry.
void printUsage(FILE* to)
{
    QTextStream out(to);
    out << "使い方: pomkari-cli コマンド [--store PATH] [オプション...] [引数...]\n";
    for (const Command& c : kCommands)
        out << "  " << QString::fromUtf8(c.usageJa) << "\n";
    out << "  --version                このプログラムのバージョン\n";
    out << "\nUsage: pomkari-cli COMMAND [--store PATH] [OPTIONS...] [ARGS...]\n";
    for (const Command& c : kCommands)
        out << "  " << QString::fromUtf8(c.usageEn) << "\n";
    out << "  --version                print the program's version\n";
    out << "\nEvery command takes --store PATH (default: the settings file's store) and\n"
           "--help. Exit status: 0 success, 1 failure, 2 usage error (see pomkari-cli(1)).\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pomkari-cli"));
    app.setApplicationVersion(ProgramVersion::current().toString());
    // mid(1) drops the program name, leaving only the user's arguments.
    QStringList args = app.arguments().mid(1);
    // No arguments at all prints the usage on stderr and counts as a usage error, not as a help
    // request.
    if (args.isEmpty()) {
        printUsage(stderr);
        return cli::ExitUsageError;
    }
    // Help and version are recognised only as the first argument. "show --help" is passed to the
    // show command to handle.
    if (args.first() == "--help" || args.first() == "-h" || args.first() == "help") {
        printUsage(stdout);
        return cli::ExitSuccess;
    }
    if (args.first() == "--version" || args.first() == "-v") {
        QTextStream(stdout) << "pomkari-cli " << app.applicationVersion() << "\n";
        return cli::ExitSuccess;
    }
    // takeFirst removes the command name, so each command sees only its own options and arguments.
    const QString name = args.takeFirst();
    for (const Command& c : kCommands) {
        // The comparison is exact and case-sensitive, so "Show" is an unknown command.
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    QTextStream(stderr) << "pomkari-cli: 不明なコマンド / unknown command: " << name
                        << " (usage: pomkari-cli --help)\n";
    return cli::ExitUsageError;
}
