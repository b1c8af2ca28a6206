#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <array>

class IniFile;
class ParameterTable;

/**
 * @short Every value the settings file holds, between start-up and close.
 *
 * A default-constructed object holds what a first start restores from an
 * empty settings file. restore() reads the keys in the program's read order
 * and applies the rules that go with them; save() writes them back in the
 * write order. The parameter table is read into and written from a
 * ParameterTable; everything else lives here until the windows take it.
 *
 * Section and key names with their defaults are kept in one table in the
 * source file, which the constructor and both directions read; the member
 * names follow the keys.
 */
struct AppSettings
{
    /** One column of the stored-message list grid (section DBGrid). */
    struct GridColumn
    {
        bool visible{};
        int width{};
        QString fieldName;
        QString title;
        bool operator==(const GridColumn&) const = default;
    };

    static constexpr int GridColumnCount = 10;
    /** Most file-list column widths held (section sListView). */
    static constexpr int MaxListColumnWidths = 17;
    /** Width of a file-list column whose width is not stored. */
    static constexpr int DefaultListColumnWidth = 80;

    /** What restore() needs to know about the running program. */
    struct RestoreContext
    {
        /** Available desktop area; an empty rectangle skips the window correction. */
        QRect desktop;
        /** Entries the recipient list file gave; one check mark is read for each. */
        int recipientCount = 0;
        /** A theme came from the command line, so the stored one is not read. */
        bool themeFromCommandLine = false;
    };

    // Window
    int left{};
    int top{};
    int width{};
    int height{};
    int panel1Height{};
    bool treeViewSW{};
    int treeViewWidth{};
    // LWindow
    int lWindowWidth{};
    int lWindowHeight{};
    // Condition
    int theme{}; // StyleNum
    int mlFilterIndex{};
    QString mlReadPath;
    QString pomkariPath;
    QString datFilePath;
    QString fontName;
    int fontSize{};
    int fontColor{}; // a Windows colour value (0x00BBGGRR); 0 also when the box's first entry is
                     // chosen
    bool tab1Visible{};
    bool tab3Visible{};
    int viewStyleNum{};
    bool mskFlg{};
    bool homeFlg{};
    QString homePath;
    QString buPath;
    QString ldPath;
    bool chkBx8{};
    bool chkBx9{};
    int rGroup4{};
    int dSelctRGroup1{};
    int dLstFrmFntSize{};
    // MailDB
    QString server;
    QString dbPath;
    // DBGrid
    std::array<GridColumn, GridColumnCount> gridColumns{};
    // sListView
    int columnNum{};
    /** Widths 1 .. min(columnNum, 17). */
    QList<int> columnWidths;
    // Connection
    int mailerIndx{};
    QString exchangerAccount;
    int mailTabindx{};
    QString myMailAddress;
    QString fromName;
    QString smtpHost;
    QString smtpPort;
    QString smtpUser;
    int mailEncode{};
    QString myMailSubject;
    // ADCondition: one check mark per recipient list entry.
    QList<bool> recipientChecks;

    /** From the parameter row Reconnect, fixed once at start-up. */
    bool reconnectFlg{};

    /** The defaults of a first start. */
    AppSettings();

    /** Reads every key in the read order and applies the rules that go with them. */
    void restore(const IniFile& ini, ParameterTable& parameters, const RestoreContext& context);
    /** Writes every key in the write order. */
    void save(IniFile& ini, const ParameterTable& parameters) const;

    /** The stored theme alone, as the splash window reads it. */
    static int readTheme(const IniFile& ini);

    /** The list grid's designed field names and titles, column by column. */
    static QString defaultGridField(int column);
    static QString defaultGridTitle(int column);

    /** The store runs without a server exactly when the stored server is empty. */
    bool embedded() const { return server.isEmpty(); }
    /** The Outlook account box is usable only when sending goes through Outlook. */
    bool exchangerAccountEnabled() const { return mailerIndx == 0; }
    /** The backup folder box shows the stored folder only when it exists. */
    QString shownBackupFolder() const;
    /** Caption of the recipient list's select-all button after restoring. */
    QString selectAllCaption() const;

    /** A Windows colour value as a colour; system and "none" values give an invalid colour. */
    static QColor colorFromWindows(int value);
    /** A colour as a Windows colour value (0x00BBGGRR). */
    static int windowsFromColor(const QColor& color);

    bool operator==(const AppSettings&) const = default;
};
