/*
 * Loads and stores every AppSettings value through an IniFile, driven by one table that binds each
 * plain key to its section, name, member pointer and default. restore() walks kReadOrder and
 * save() walks kWriteOrder. Each entry in those orders is either a plain key, handled through
 * keyOf() and the readInto()/writeFrom() visitors, or a group step with its own loop over numbered
 * keys. After each key is read, restore() applies the correction tied to that key, so later steps
 * already see corrected values. The constructor gets its defaults by restoring from an empty file.
 */
#include "shell/AppSettings.h"

#include "shell/IniFile.h"
#include "shell/ParameterTable.h"

#include <QFileInfo>

#include <variant>

namespace {

// Every single key of the settings file. Steps that read or write a group of
// keys, or that carry a rule of their own, follow the plain keys.
enum class Step
{
    Left,
    Top,
    Width,
    Height,
    Panel1Height,
    TreeViewSW,
    TreeViewWidth,
    LWindowWidth,
    LWindowHeight,
    Theme,
    MLFilterIndex,
    MLReadPath,
    PomkariPath,
    DatFilePath,
    FontName,
    FontSize,
    FontColor,
    Tab1Visible,
    Tab3Visible,
    ViewStyleNum,
    MSKFlg,
    HomeFlg,
    HomePath,
    BUPath,
    LDPath,
    ChkBx8,
    ChkBx9,
    RGroup4,
    DSelctRGroup1,
    DLstFrmFntSize,
    Server,
    DBPath,
    ColumnNum,
    MailerIndx,
    ExchangerAccount,
    MailTabindx,
    MyMailAddress,
    FromName,
    SMTPHost,
    SMTPPort,
    SMTPUser,
    MailEncode,
    MyMailSubject,
    // groups and rules
    ParameterRows,   // section Condition, one key per parameter row
    GridColumns,     // section DBGrid, four keys per list grid column
    ColumnWidths,    // section sListView, ColumnW1 .. ColumnWn
    RecipientChecks, // section ADCondition, ADRS0 .. ADRSn-1
    HomePathIfFlag,  // the home folder, written only while HomeFlg is set
    HomeFlgOn,       // HomeFlg, always written as 1
};

using Member = std::variant<int AppSettings::*, bool AppSettings::*, QString AppSettings::*>;

// One plain key: the Step that selects it, its section and name, the AppSettings member it fills,
// and its default. Which default counts depends on the member's type: number for int and bool
// members, where nonzero means true, and text for QString members.
struct Key
{
    Step step;
    const char* section;
    const char* name;
    Member member;
    int number;       // default of integer and Boolean keys
    const char* text; // default of string keys
};

// Holds an entry for each plain Step and none for the group steps, so keyOf() finds every plain
// key. The constructor's defaults come from the number and text columns here.
const Key kKeys[] = {
    {Step::Left, "Window", "Left", &AppSettings::left, 50, nullptr},
    {Step::Top, "Window", "Top", &AppSettings::top, 50, nullptr},
    {Step::Width, "Window", "Width", &AppSettings::width, 640, nullptr},
    {Step::Height, "Window", "Height", &AppSettings::height, 480, nullptr},
    {Step::Panel1Height, "Window", "Panel1Height", &AppSettings::panel1Height, 300, nullptr},
    {Step::TreeViewSW, "Window", "TreeViewSW", &AppSettings::treeViewSW, 1, nullptr},
    {Step::TreeViewWidth, "Window", "TreeViewWidth", &AppSettings::treeViewWidth, 160, nullptr},
    {Step::LWindowWidth, "LWindow", "Width", &AppSettings::lWindowWidth, 640, nullptr},
    {Step::LWindowHeight, "LWindow", "Height", &AppSettings::lWindowHeight, 240, nullptr},
    {Step::Theme, "Condition", "Theme", &AppSettings::theme, 0, nullptr},
    {Step::MLFilterIndex, "Condition", "MLFilter_Index", &AppSettings::mlFilterIndex, 0, nullptr},
    {Step::MLReadPath, "Condition", "MLRead_Path", &AppSettings::mlReadPath, 0, ""},
    {Step::PomkariPath, "Condition", "Pomkari_Path", &AppSettings::pomkariPath, 0, ""},
    {Step::DatFilePath, "Condition", "DatFile_Path", &AppSettings::datFilePath, 0, ""},
    {Step::FontName, "Condition", "FontName", &AppSettings::fontName, 0, "Meiryo UI"},
    {Step::FontSize, "Condition", "FontSize", &AppSettings::fontSize, 9, nullptr},
    {Step::FontColor, "Condition", "FontColor", &AppSettings::fontColor, 0, nullptr},
    {Step::Tab1Visible, "Condition", "TAB1_Visible", &AppSettings::tab1Visible, 0, nullptr},
    {Step::Tab3Visible, "Condition", "TAB3_Visible", &AppSettings::tab3Visible, 0, nullptr},
    {Step::ViewStyleNum, "Condition", "ViewStyleNum", &AppSettings::viewStyleNum, 0, nullptr},
    {Step::MSKFlg, "Condition", "MSKFlg", &AppSettings::mskFlg, 0, nullptr},
    {Step::HomeFlg, "Condition", "HomeFlg", &AppSettings::homeFlg, 1, nullptr},
    {Step::HomePath, "Condition", "HomePath", &AppSettings::homePath, 0, ""},
    {Step::BUPath, "Condition", "BUPath", &AppSettings::buPath, 0, ""},
    {Step::LDPath, "Condition", "LDPath", &AppSettings::ldPath, 0, ""},
    {Step::ChkBx8, "Condition", "ChkBx8", &AppSettings::chkBx8, 0, nullptr},
    {Step::ChkBx9, "Condition", "ChkBx9", &AppSettings::chkBx9, 0, nullptr},
    {Step::RGroup4, "Condition", "RGroup4", &AppSettings::rGroup4, 0, nullptr},
    {Step::DSelctRGroup1, "Condition", "DSelctRGroup1", &AppSettings::dSelctRGroup1, 0, nullptr},
    {Step::DLstFrmFntSize, "Condition", "DLstFrmFntSize", &AppSettings::dLstFrmFntSize, 8, nullptr},
    {Step::Server, "MailDB", "Server", &AppSettings::server, 0, "localhost"},
    {Step::DBPath, "MailDB", "DBPath", &AppSettings::dbPath, 0, ""},
    {Step::ColumnNum, "sListView", "ColumnNum", &AppSettings::columnNum, 16, nullptr},
    {Step::MailerIndx, "Connection", "MailerIndx", &AppSettings::mailerIndx, 0, nullptr},
    {Step::ExchangerAccount, "Connection", "ExchangerAccount", &AppSettings::exchangerAccount, 0,
     ""},
    {Step::MailTabindx, "Connection", "Mail_Tabindx", &AppSettings::mailTabindx, 0, nullptr},
    {Step::MyMailAddress, "Connection", "MyMailAddress", &AppSettings::myMailAddress, 0, ""},
    {Step::FromName, "Connection", "FromName", &AppSettings::fromName, 0, ""},
    {Step::SMTPHost, "Connection", "SMTP_Host", &AppSettings::smtpHost, 0, "localhost"},
    {Step::SMTPPort, "Connection", "SMTP_Port", &AppSettings::smtpPort, 0, "25"},
    {Step::SMTPUser, "Connection", "SMTP_User", &AppSettings::smtpUser, 0, ""},
    {Step::MailEncode, "Connection", "Mail_Encode", &AppSettings::mailEncode, 0, nullptr},
    {Step::MyMailSubject, "Connection", "MyMailSubject", &AppSettings::myMailSubject, 0, ""},
};

// The order matters for the rules. Left, Top, Width and Height all come before the desktop
// correction applied at Height. ColumnNum, with its zero correction, comes before ColumnWidths,
// which sizes its loop from it. HomePathIfFlag and HomeFlgOn do not appear here, so restore()
// reads those values through the plain HomePath and HomeFlg keys.
const Step kReadOrder[] = {
    Step::Left,          Step::Top,
    Step::Width,         Step::Height,
    Step::Panel1Height,  Step::LWindowWidth,
    Step::LWindowHeight, Step::MLFilterIndex,
    Step::MLReadPath,    Step::PomkariPath,
    Step::DatFilePath,   Step::Tab1Visible,
    Step::Tab3Visible,   Step::Server,
    Step::DBPath,        Step::ParameterRows,
    Step::GridColumns,   Step::Theme,
    Step::FontName,      Step::FontSize,
    Step::FontColor,     Step::TreeViewSW,
    Step::TreeViewWidth, Step::ViewStyleNum,
    Step::MSKFlg,        Step::HomeFlg,
    Step::HomePath,      Step::BUPath,
    Step::LDPath,        Step::ChkBx8,
    Step::ChkBx9,        Step::RGroup4,
    Step::ColumnNum,     Step::ColumnWidths,
    Step::DSelctRGroup1, Step::DLstFrmFntSize,
    Step::MailerIndx,    Step::ExchangerAccount,
    Step::MailTabindx,   Step::MyMailAddress,
    Step::FromName,      Step::SMTPHost,
    Step::SMTPPort,      Step::SMTPUser,
    Step::MailEncode,    Step::RecipientChecks,
    Step::MyMailSubject,
};

// HomePath and HomeFlg are written through HomePathIfFlag and HomeFlgOn instead of their plain
// steps. Every step here must either be handled in save()'s switch or have an entry in kKeys.
const Step kWriteOrder[] = {
    Step::Left,
    Step::Top,
    Step::Width,
    Step::Height,
    Step::Panel1Height,
    Step::LWindowWidth,
    Step::LWindowHeight,
    Step::Theme,
    Step::MLFilterIndex,
    Step::MLReadPath,
    Step::PomkariPath,
    Step::DatFilePath,
    Step::ParameterRows,
    Step::FontName,
    Step::FontSize,
    Step::FontColor,
    Step::Tab1Visible,
    Step::Tab3Visible,
    Step::Server,
    Step::DBPath,
    Step::GridColumns,
    Step::HomePathIfFlag,
    Step::ColumnNum,
    Step::ColumnWidths,
    Step::LDPath,
    Step::BUPath,
    Step::ChkBx8,
    Step::ChkBx9,
    Step::RGroup4,
    Step::TreeViewSW,
    Step::TreeViewWidth,
    Step::ViewStyleNum,
    Step::MSKFlg,
    Step::HomeFlgOn,
    Step::DSelctRGroup1,
    Step::DLstFrmFntSize,
    Step::MailTabindx,
    Step::MailerIndx,
    Step::SMTPHost,
    Step::SMTPPort,
    Step::SMTPUser,
    Step::MailEncode,
    Step::ExchangerAccount,
    Step::MyMailAddress,
    Step::FromName,
    Step::MyMailSubject,
    Step::RecipientChecks,
};

using GridMember = std::variant<int AppSettings::GridColumn::*, bool AppSettings::GridColumn::*,
                                QString AppSettings::GridColumn::*>;

// The four keys of one list grid column; the key is the prefix followed by
// the column number in decimal (Visible_0).
struct GridKey
{
    const char* prefix;
    GridMember member;
    // Default for the int and bool members only. String members are read with an empty default, so
    // a missing FieldName_ or TitelCaption_ key comes back empty.
    int number;
};

const char* const kGridSection = "DBGrid";
// A missing Visible_ key reads as shown, and a missing Columns_ key reads as 200 wide.
const GridKey kGridKeys[] = {
    {"Visible_", &AppSettings::GridColumn::visible, 1},
    {"Columns_", &AppSettings::GridColumn::width, 200},
    {"FieldName_", &AppSettings::GridColumn::fieldName, 0},
    {"TitelCaption_", &AppSettings::GridColumn::title, 0},
};

struct GridDefault
{
    const char* field;
    const char* title;
};

// Indexed by column number. defaultGridField() and defaultGridTitle() read it, and restore()
// copies it into every column when any stored field name is empty.
const GridDefault kGridDefaults[AppSettings::GridColumnCount] = {
    {"MESSAGE_ID", "メッセージID"},
    {"MESSAGE_DATE", "受信日時"},
    {"ACCOUNT_KEY", "アカウント(POP)"},
    {"SENDER_NAME", "送信名"},
    {"SENDER_ADDRESS", "送信アドレス"},
    {"RECIEVE_NAME", "受信名"},
    {"RECIEVE_ADDRESS", "受信アドレス"},
    {"MESSAGE_SUBJECT", "題目"},
    {"MESSAGE_FILENAME", "メッセージファイル名"},
    {"MAILBODY", "ボディ"},
};

// Columns hidden when the designed columns are put back.
const int kGridHiddenByDefault[] = {0, 2, 8};

const char* const kParameterSection = "Condition";
const char* const kListViewSection = "sListView";
const char* const kListViewWidthKey = "ColumnW";
const char* const kRecipientSection = "ADCondition";
const char* const kRecipientKey = "ADRS";
// The home folder is written under this spelling; keys compare without case,
// so it is the same key as HomePath.
const char* const kHomePathWrittenKey = "HomePATH";
// The parameter row whose value sets reconnectFlg in restore().
const char* const kReconnectKey = "Reconnect";

// Does a linear search over kKeys. Only plain steps may be passed, because group steps have no
// entry and would reach Q_UNREACHABLE.
const Key& keyOf(Step step)
{
    for (const Key& key : kKeys) {
        if (key.step == step)
            return key;
    }
    Q_UNREACHABLE();
}

QString str(const char* text)
{
    // The tables hold UTF-8 literals, including the non-ASCII grid titles, so they are converted
    // as UTF-8.
    return QString::fromUtf8(text);
}

// Reads one key into a member of object and picks the IniFile reader from the member's type at
// compile time. It serves both AppSettings members through kKeys and GridColumn members through
// kGridKeys.
template <class Object, class MemberVariant>
void readInto(const IniFile& ini, const QString& section, const QString& name,
              const MemberVariant& member, int number, const QString& text, Object& object)
{
    std::visit(
        [&](auto pointer) {
            using T = std::remove_reference_t<decltype(object.*pointer)>;
            // object.*pointer yields a reference on a non-const object, and stripping it lets T
            // compare equal to plain int, bool or QString.
            if constexpr (std::is_same_v<T, int>)
                object.*pointer = ini.readInteger(section, name, number);
            else if constexpr (std::is_same_v<T, bool>)
                object.*pointer = ini.readBool(section, name, number != 0);
            else
                object.*pointer = ini.readString(section, name, text);
        },
        member);
}

template <class Object, class MemberVariant>
void writeFrom(IniFile& ini, const QString& section, const QString& name,
               const MemberVariant& member, const Object& object)
{
    std::visit(
        [&](auto pointer) {
            using T = std::remove_cvref_t<decltype(object.*pointer)>;
            if constexpr (std::is_same_v<T, int>)
                ini.writeInteger(section, name, object.*pointer);
            else if constexpr (std::is_same_v<T, bool>)
                ini.writeBool(section, name, object.*pointer);
            else
                ini.writeString(section, name, object.*pointer);
        },
        member);
}

} // namespace

AppSettings::AppSettings()
{
    // A first start reads an empty settings file; the defaults are what that
    // gives, so they come from the key table and the rules alone.
    const IniFile empty{QString()};
    // The parameter values read during construction go into this throwaway table, and only the
    // AppSettings members are kept.
    ParameterTable scratch;
    // The default context has an empty desktop rectangle, which skips the window correction. It
    // also has a recipient count of zero, so no check marks are read, and no command-line theme,
    // so Theme takes its table default.
    restore(empty, scratch, RestoreContext{});
}

QString AppSettings::defaultGridField(int column)
{
    // For example, column 10 or -1 gives an empty string, not a designed name.
    if (column < 0 || column >= GridColumnCount)
        return QString();
    return str(kGridDefaults[column].field);
}

QString AppSettings::defaultGridTitle(int column)
{
    if (column < 0 || column >= GridColumnCount)
        return QString();
    return str(kGridDefaults[column].title);
}

// Reads only the Theme key with the table's default and ignores any command-line theme, without
// building a whole AppSettings.
int AppSettings::readTheme(const IniFile& ini)
{
    const Key& key = keyOf(Step::Theme);
    return ini.readInteger(str(key.section), str(key.name), key.number);
}

void AppSettings::restore(const IniFile& ini, ParameterTable& parameters,
                          const RestoreContext& context)
{
    // Each step reads first, then the second switch applies that key's rule before the next step
    // starts. For example, a zero ColumnNum is already 16 when ColumnWidths sizes its loop.
    for (Step step : kReadOrder) {
        switch (step) {
        case Step::ParameterRows: {
            const QString section = str(kParameterSection);
            // Only the designed keys are read, each with ParameterTable::DummyData standing for an
            // absent key. Other rows in the Condition section are not read here.
            for (const QString& key : ParameterTable::designedKeys())
                parameters.setValue(key, ini.readString(section, key, ParameterTable::DummyData));
            // The reconnect switch is fixed once here and not read again. An
            // unset row counts as on; the row itself keeps showing the marker,
            // so a first start shows the marker in every row.
            const QString reconnect = str(kReconnectKey);
            reconnectFlg =
                parameters.isUnset(reconnect) || parameters.value(reconnect) == QLatin1String("1");
            break;
        }
        case Step::GridColumns: {
            const QString section = str(kGridSection);
            bool anyFieldEmpty = false;
            // For each column, the visible flag, width, field name and title are read.
            for (int i = 0; i < GridColumnCount; ++i) {
                for (const GridKey& key : kGridKeys)
                    readInto(ini, section, str(key.prefix) + QString::number(i), key.member,
                             key.number, QString(), gridColumns[i]);
                anyFieldEmpty = anyFieldEmpty || gridColumns[i].fieldName.isEmpty();
            }
            // If any single column's field name is missing or empty, every field name and title is
            // reset to the designed ones and columns 0, 2 and 8 are hidden. The widths that were
            // read and the other visible flags stay. On a first start every field name is empty,
            // so the ten designed columns appear, each 200 wide, with seven shown.
            if (anyFieldEmpty) {
                for (int i = 0; i < GridColumnCount; ++i) {
                    gridColumns[i].fieldName = defaultGridField(i);
                    gridColumns[i].title = defaultGridTitle(i);
                }
                for (int i : kGridHiddenByDefault)
                    gridColumns[i].visible = false;
            }
            break;
        }
        case Step::ColumnWidths: {
            // Only the first widths are held; the ones beyond are not even
            // read, so a huge stored count costs nothing.
            columnWidths.clear();
            // For example, columnNum 16 reads ColumnW1 to ColumnW16, and columnNum 40 reads only
            // ColumnW1 to ColumnW17. A negative columnNum reads none. Each missing width becomes
            // 80.
            const int held = qMin(columnNum, MaxListColumnWidths);
            for (int i = 1; i <= held; ++i)
                columnWidths.append(ini.readInteger(str(kListViewSection),
                                                    str(kListViewWidthKey) + QString::number(i),
                                                    DefaultListColumnWidth));
            break;
        }
        case Step::RecipientChecks:
            recipientChecks.clear();
            // The count comes from the context, not the file. Keys stored at or beyond
            // recipientCount are ignored, and missing ones read as unchecked.
            for (int i = 0; i < context.recipientCount; ++i)
                recipientChecks.append(ini.readBool(
                    str(kRecipientSection), str(kRecipientKey) + QString::number(i), false));
            break;
        case Step::Theme:
            // With a command-line theme, the Theme key is skipped and theme keeps the value it
            // held before restore() was called.
            if (context.themeFromCommandLine)
                break;
            [[fallthrough]];
        default: {
            const Key& key = keyOf(step);
            readInto(ini, str(key.section), str(key.name), key.member, key.number,
                     key.text ? str(key.text) : QString(), *this);
            break;
        }
        }

        // Rules that go with single keys, applied as soon as the key is read.
        switch (step) {
        case Step::Height:
            // Runs at Height because Left, Top, Width and Height have all been read by then, and
            // only left is moved. For example, with a desktop at left 0 and 1920 wide, a window at
            // left 1500 that is 640 wide ends at 2140, past 1920, so left becomes 1280.
            if (!context.desktop.isEmpty()) {
                const QRect& desk = context.desktop;
                if (left < desk.left())
                    left = desk.left();
                else if (left + width > desk.left() + desk.width())
                    left = desk.left() + desk.width() - width;
            }
            break;
        case Step::Panel1Height:
            // Heights under 10 are raised to 10. A tree view width under 10 falls back to its
            // default of 160 instead.
            if (panel1Height < 10)
                panel1Height = 10;
            break;
        case Step::TreeViewWidth:
            if (treeViewWidth < 10)
                treeViewWidth = 160;
            break;
        case Step::ColumnNum:
            // A stored count of 0 becomes 16, the table default, before ColumnWidths uses it.
            if (columnNum == 0)
                columnNum = 16;
            break;
        default:
            break;
        }
    }
}

void AppSettings::save(IniFile& ini, const ParameterTable& parameters) const
{
    // reconnectFlg is never written on its own; the Reconnect value goes out only as one of the
    // parameter rows.
    for (Step step : kWriteOrder) {
        switch (step) {
        case Step::ParameterRows:
            // Every row the table holds now, also rows an import brought in.
            for (const ParameterTable::Row& row : parameters.rows()) {
                // Rows whose name is empty or only blanks are skipped, because they would give no
                // usable key name.
                if (!row.first.trimmed().isEmpty())
                    ini.writeString(str(kParameterSection), row.first, row.second);
            }
            break;
        case Step::GridColumns:
            // Writes all four keys for every column, including any names and titles that restore()
            // reset.
            for (int i = 0; i < GridColumnCount; ++i) {
                for (const GridKey& key : kGridKeys)
                    writeFrom(ini, str(kGridSection), str(key.prefix) + QString::number(i),
                              key.member, gridColumns[i]);
            }
            break;
        // When homeFlg is clear, no HomePATH key is written, so the file keeps whatever home
        // folder it already held.
        case Step::HomePathIfFlag:
            // A stored 0 holds back the home folder for one close only:
            // HomeFlg itself is written as 1 below.
            if (homeFlg)
                ini.writeString(str(keyOf(Step::HomePath).section), str(kHomePathWrittenKey),
                                homePath);
            break;
        case Step::HomeFlgOn: {
            const Key& key = keyOf(Step::HomeFlg);
            ini.writeBool(str(key.section), str(key.name), true);
            break;
        }
        case Step::ColumnWidths: {
            // Widths beyond the held ones are left in the file as they are.
            const int written = qMin(columnNum, MaxListColumnWidths);
            // For example, columnNum 20 with 5 held widths writes ColumnW1 to ColumnW5 from the
            // list and ColumnW6 to ColumnW17 as 80.
            for (int i = 1; i <= written; ++i)
                ini.writeInteger(str(kListViewSection), str(kListViewWidthKey) + QString::number(i),
                                 i <= columnWidths.size() ? columnWidths[i - 1]
                                                          : DefaultListColumnWidth);
            break;
        }
        case Step::RecipientChecks:
            // Writes as many ADRS keys as the list holds, numbered from 0. Higher-numbered keys
            // from an earlier, longer list stay in the file.
            for (int i = 0; i < recipientChecks.size(); ++i)
                ini.writeBool(str(kRecipientSection), str(kRecipientKey) + QString::number(i),
                              recipientChecks[i]);
            break;
        // Every remaining step must be a plain key with an entry in kKeys.
        default: {
            const Key& key = keyOf(step);
            writeFrom(ini, str(key.section), str(key.name), key.member, *this);
            break;
        }
        }
    }
}

QString AppSettings::shownBackupFolder() const
{
    // Also empty when the stored path names a file or nothing at all.
    return !buPath.isEmpty() && QFileInfo(buPath).isDir() ? buPath : QString();
}

QString AppSettings::selectAllCaption() const
{
    // Gives the first caption while any recipient is unchecked. With all recipients checked, or
    // with an empty list, it gives the second.
    return recipientChecks.contains(false) ? QStringLiteral("全選択") : QStringLiteral("全解除");
}

QColor AppSettings::colorFromWindows(int value)
{
    // The value is taken as unsigned so the mask and the shifts act on the bit pattern of negative
    // values too.
    const quint32 v = quint32(value);
    // The high byte marks system colours and the "none"/"default" values.
    if (v & 0xFF000000u)
        return QColor();
    // From the low byte up, the bytes are red, green and blue. For example, 0x00FF8000 gives red
    // 0x00, green 0x80 and blue 0xFF.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int AppSettings::windowsFromColor(const QColor& color)
{
    // An invalid colour is stored as 0, which colorFromWindows() reads back as black.
    if (!color.isValid())
        return 0;
    // Colours given in HSV or another spec are converted so the three accessors return RGB
    // components.
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}
