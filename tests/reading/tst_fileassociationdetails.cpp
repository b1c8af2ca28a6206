// Type names and icons of the file types in a list.
#include "reading/FileAssociationDetails.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTest>

// QTest runs these private slots as test functions, with initTestCase before the rest; each
// function that has a matching _data slot runs once per row of its table.
class TestFileAssociationDetails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void onePlacePerRegistration();
    void nothingToRegister_data();
    void nothingToRegister();
    void iconSizeByDpi_data();
    void iconSizeByDpi();
    void clearKeepsImagesUntilNextFetch();
    void unknownTypeGetsGenericNameAndIcon();
};

void TestFileAssociationDetails::initTestCase()
{
    // Icon lookups in the later tests resolve against this named theme, so the compared icon names
    // come from it.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// Each AddExtension or AddFile call adds one upper-cased entry and keeps duplicates, so ".pdf" and
// "Other.PDF" both appear as ".PDF" and get the same description and icon name.
void TestFileAssociationDetails::onePlacePerRegistration()
{
    FileAssociationDetails details;
    details.AddExtension(QStringLiteral(".pdf"));
    details.AddFile(QStringLiteral("notes.txt"));
    details.AddFile(QStringLiteral("Other.PDF"));
    details.GetFileIconsAndDescriptions();
    QCOMPARE(details.extensions(), (QStringList{".PDF", ".TXT", ".PDF"}));
    QCOMPARE(details.images().size(), 3);
    QCOMPARE(details.descriptions().size(), 3);
    QCOMPARE(details.descriptions()[0], details.descriptions()[2]);
    QVERIFY(details.descriptions()[0] != details.descriptions()[1]);
    QCOMPARE(details.images()[0].name(), details.images()[2].name());
    QVERIFY(details.descriptions()[0].size() <= FileAssociationDetails::MaxDescriptionLength);
    QCOMPARE(FileAssociationDetails::mimeTypeNameForExtension(QStringLiteral(".PDF")),
             QStringLiteral("application/pdf"));
}

// Each row holds input that should register nothing: a file name with no dot, an extension made
// only of spaces, and an empty extension.
void TestFileAssociationDetails::nothingToRegister_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::newRow("name without extension") << "readme"
                                            << "";
    QTest::newRow("blank extension") << ""
                                     << "   ";
    QTest::newRow("empty extension") << ""
                                     << "";
}

void TestFileAssociationDetails::nothingToRegister()
{
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    FileAssociationDetails details;
    // AddFile is skipped for the rows with no file name, while AddExtension runs for every row.
    if (!fileName.isEmpty())
        details.AddFile(fileName);
    details.AddExtension(extension);
    QVERIFY(details.extensions().isEmpty());
}

// The rows pair a screen DPI with the edge of a square icon; 191 and 192 pin the step from 32 to
// 48 at 192.
void TestFileAssociationDetails::iconSizeByDpi_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("size");
    QTest::newRow("96") << 96 << 24;
    QTest::newRow("120") << 120 << 24;
    QTest::newRow("144") << 144 << 32;
    QTest::newRow("191") << 191 << 32;
    QTest::newRow("192") << 192 << 48;
}

void TestFileAssociationDetails::iconSizeByDpi()
{
    QFETCH(int, dpi);
    QFETCH(int, size);
    QCOMPARE(FileAssociationDetails(dpi).iconSize(), QSize(size, size));
}

// Clear empties the extension list only, and the images and descriptions of the last fetch stay
// until a new fetch rebuilds them from the now empty list.
void TestFileAssociationDetails::clearKeepsImagesUntilNextFetch()
{
    FileAssociationDetails details;
    details.AddExtension(QStringLiteral(".txt"));
    details.GetFileIconsAndDescriptions();
    details.Clear();
    QVERIFY(details.extensions().isEmpty());
    QCOMPARE(details.images().size(), 1);
    QCOMPARE(details.descriptions().size(), 1);
    details.GetFileIconsAndDescriptions();
    QVERIFY(details.images().isEmpty());
    QVERIFY(details.descriptions().isEmpty());
}

// An unknown extension still gets one image and a non-empty description; the icon is checked as
// non-null only when the theme has the generic icon.
void TestFileAssociationDetails::unknownTypeGetsGenericNameAndIcon()
{
    FileAssociationDetails details;
    details.AddExtension(QStringLiteral(".zzqq"));
    details.GetFileIconsAndDescriptions();
    QCOMPARE(details.images().size(), 1);
    QVERIFY(!details.descriptions().first().isEmpty());
    if (QIcon::hasThemeIcon(QStringLiteral("application-octet-stream")))
        QVERIFY(!details.images().first().isNull());
}

int main(int argc, char** argv)
{
    // With no platform set, the offscreen one is used so the test runs without a display; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication, rather than a QCoreApplication, is created so that icons can be loaded.
    QGuiApplication app(argc, argv);
    TestFileAssociationDetails test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileassociationdetails.moc"
