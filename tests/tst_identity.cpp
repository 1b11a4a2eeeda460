// What the desktop knows the running program by: the application object's desktop file name is
// the installed desktop entry's base name (under Wayland the window's app id, by which the entry
// and its icon are found), and the windows' icon is the installed icon, pixel for pixel.
#include "AppIdentity.h"
#include "Program.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// The desktop entry and the icon tree as the build made them for installing.
const QString DesktopEntry = QStringLiteral(XO_DESKTOP_ENTRY);
const QString IconTree = QStringLiteral(XO_ICON_TREE);

} // namespace

class TestIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void desktopFileNameIsTheEntrysBaseName();
    void windowIconIsTheInstalledIcon_data();
    void windowIconIsTheInstalledIcon();
    void iconShowsBothMarks_data();
    void iconShowsBothMarks();

private:
    int argc = 1;
    char name[8] = "xo-net";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<TApplication> application;
};

void TestIdentity::initTestCase()
{
    application = std::make_unique<TApplication>(argc, argv);
}

void TestIdentity::cleanupTestCase()
{
    application.reset();
}

void TestIdentity::desktopFileNameIsTheEntrysBaseName()
{
    QVERIFY2(QFileInfo::exists(DesktopEntry), qPrintable(DesktopEntry));
    const QString baseName = QFileInfo(DesktopEntry).completeBaseName(); // less ".desktop"
    QCOMPARE(QGuiApplication::desktopFileName(), baseName);
    const QString iconLine = QStringLiteral("\nIcon=%1\n").arg(baseName);
    QFile entry(DesktopEntry);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(entry.readAll()).contains(iconLine),
             "the desktop entry names another icon");
}

void TestIdentity::windowIconIsTheInstalledIcon_data()
{
    QTest::addColumn<int>("size");

    for (int size : WindowIconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TestIdentity::windowIconIsTheInstalledIcon()
{
    QFETCH(int, size);

    const QString path =
        QStringLiteral("%1/%2x%2/apps/%3.png").arg(IconTree).arg(size).arg(applicationId());
    const QImage installed(path);
    QVERIFY2(!installed.isNull(), qPrintable(path));
    QCOMPARE(installed.size(), QSize(size, size));

    const QIcon icon = QApplication::windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             installed.convertToFormat(QImage::Format_ARGB32));
}

void TestIdentity::iconShowsBothMarks_data()
{
    QTest::addColumn<int>("size");

    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

// In every size the icon is a corner of the board, not a lone cross: red in the top-left cell
// only, and navy off the grid lines (those rows and columns that are navy all along) in the
// bottom-right cell, where the nought is.
void TestIdentity::iconShowsBothMarks()
{
    QFETCH(int, size);

    const QImage icon = applicationIconImage(size).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb navy = qRgb(0, 0, 128);
    const auto lineAt = [&](bool row, int at) {
        for (int k = 0; k < size; ++k)
            if (icon.pixel(row ? k : at, row ? at : k) != navy)
                return false;
        return true;
    };
    int crossPixels = 0;
    int noughtPixels = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool topLeft = x < size / 2 && y < size / 2;
            const bool bottomRight = x >= size / 2 && y >= size / 2;
            if (icon.pixel(x, y) == red) {
                QVERIFY2(topLeft, qPrintable(QStringLiteral("red at (%1, %2)").arg(x).arg(y)));
                ++crossPixels;
            } else if (icon.pixel(x, y) == navy && !lineAt(true, y) && !lineAt(false, x)) {
                QVERIFY2(bottomRight, qPrintable(QStringLiteral("navy at (%1, %2)").arg(x).arg(y)));
                ++noughtPixels;
            }
        }
    QVERIFY(crossPixels > 0);
    QVERIFY(noughtPixels > 0);
}

QTEST_APPLESS_MAIN(TestIdentity)
#include "tst_identity.moc"
