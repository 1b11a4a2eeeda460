// At a device pixel ratio of 2 (run with QT_SCALE_FACTOR=2): outside the marks every logical
// pixel of the game field is two by two device pixels of its own colour, so the grid's lines
// are never smoothed; the marks are drawn at the device's resolution, traced from the 16 x 16
// pictures; and the setup window keeps its design geometry.
#include "GameClient.h"
#include "GameField.h"
#include "GameServer.h"
#include "Main.h"
#include "MarkPictures.h"
#include "Program.h"
#include "Used.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QColor Navy(0, 0, 128);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);

constexpr int Pitch = 15;

// A field as the game windows set theirs up, painting Board's marks.
struct TShownBoard
{
    explicit TShownBoard(int Count)
    {
        InitField(Board, Count);
        Field.setColor(White);
        Field.setLineColor(Navy);
        Field.setLineWidth(1);
        Field.setSectorSize(Pitch);
        Field.setSectorsCount(Count);
        Field.OnDrawSector = [this](QObject *, int X, int Y, TRect ARect) {
            drawCellMark(Field, ARect, Board[X][Y]);
        };
        Field.resize(Field.sizeHint());
    }

    // The field's pixels at the screen's ratio, one device pixel an image pixel.
    QImage devicePixels() { return Field.grab().toImage(); }

    // The field's pixels at a ratio of 1, one logical pixel an image pixel.
    QImage logicalPixels()
    {
        QImage image(Field.size(), QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        Field.render(&image);
        return image;
    }

    T_X0_Field Board;
    TGameField Field;
};

QString describe(const QColor &colour)
{
    return colour.name();
}

} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fieldPixelsAreWholeLogicalPixels_data();
    void fieldPixelsAreWholeLogicalPixels();
    void marksAreTracedAtDeviceResolution_data();
    void marksAreTracedAtDeviceResolution();
    void gridLinesAreTwoDevicePixelsWide();

    void setupWindowGeometry_data();
    void setupWindowGeometry();
    void setupWindowControlsLieInside_data();
    void setupWindowControlsLieInside();
};

void TestHighDpi::initTestCase()
{
    // Without the scale factor in force every check below would hold trivially.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    makeMarkPictures(loadImageList());
}

void TestHighDpi::cleanupTestCase()
{
    freeMarkPictures();
}

void TestHighDpi::fieldPixelsAreWholeLogicalPixels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPoint>>("crosses");
    QTest::addColumn<QList<QPoint>>("noughts");

    QTest::newRow("an empty 10 by 10 board") << 10 << QList<QPoint>{} << QList<QPoint>{};
    QTest::newRow("a game under way on the 15 by 15 board")
        << 15 << QList<QPoint>{{0, 0}, {0, 1}, {7, 7}} << QList<QPoint>{{1, 0}, {1, 1}, {8, 7}};
    QTest::newRow("marks in the corner cells of the 25 by 25 board")
        << 25 << QList<QPoint>{{0, 0}, {24, 24}} << QList<QPoint>{{24, 0}, {0, 24}};
}

// Outside the marked cells each device pixel is exactly one of the field's colours, and the
// colour of the logical pixel it belongs to: nothing is blended, shifted or left out.
void TestHighDpi::fieldPixelsAreWholeLogicalPixels()
{
    QFETCH(int, count);
    QFETCH(QList<QPoint>, crosses);
    QFETCH(QList<QPoint>, noughts);

    TShownBoard shown(count);
    for (const QPoint &cell : crosses)
        shown.Board[cell.x()][cell.y()] = fv_X;
    for (const QPoint &cell : noughts)
        shown.Board[cell.x()][cell.y()] = fv_0;

    const QImage logical = shown.logicalPixels();
    const QImage device = shown.devicePixels();
    QCOMPARE(logical.size(), QSize(count * Pitch + 1, count * Pitch + 1));
    QCOMPARE(device.size(), logical.size() * 2);

    QList<QRect> markedCells; // in device pixels
    for (const QPoint &cell : crosses + noughts)
        markedCells.append(QRect(2 * (cell.x() * Pitch + 1), 2 * (cell.y() * Pitch + 1),
                                 2 * (Pitch - 1), 2 * (Pitch - 1)));
    const auto inMarkedCell = [&](int X, int Y) {
        return std::any_of(markedCells.begin(), markedCells.end(),
                           [&](const QRect &cell) { return cell.contains(X, Y); });
    };

    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) {
            if (inMarkedCell(x, y))
                continue;
            const QColor actual = device.pixelColor(x, y);
            if (actual != White && actual != Navy)
                QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) is %3, a blend")
                                     .arg(x)
                                     .arg(y)
                                     .arg(describe(actual))));
            const QColor expected = logical.pixelColor(x / 2, y / 2);
            if (actual != expected)
                QFAIL(qPrintable(
                    QStringLiteral(
                        "device pixel (%1, %2) is %3, but its logical pixel (%4, %5) is %6")
                        .arg(x)
                        .arg(y)
                        .arg(describe(actual))
                        .arg(x / 2)
                        .arg(y / 2)
                        .arg(describe(expected))));
        }
}

void TestHighDpi::marksAreTracedAtDeviceResolution_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("a cross") << int(fv_X) << Red;
    QTest::newRow("a nought") << int(fv_0) << Navy;
}

// Where a logical pixel and its eight neighbours are all marked, or all unmarked, in the picture
// drawn at a ratio of 1, its four device pixels are the mark's colour, or white; between, on
// the outline, the device pixels are blends of the two, finer than whole logical pixels; and
// the mark covers about as much as the picture does.
void TestHighDpi::marksAreTracedAtDeviceResolution()
{
    QFETCH(int, mark);
    QFETCH(QColor, colour);

    const QPoint cell(3, 2);
    TShownBoard shown(10);
    shown.Board[cell.x()][cell.y()] = TFieldValue(mark);
    const QImage logical = shown.logicalPixels();
    const QImage device = shown.devicePixels();
    const QRect cellRect(cell.x() * Pitch + 1, cell.y() * Pitch + 1, Pitch - 1, Pitch - 1);

    const auto markedAt = [&](int X, int Y) { return logical.pixelColor(X, Y) == colour; };
    // The share of the mark's colour in a device pixel over white, 0 to 1; -1 when the pixel
    // is no blend of the two (its channels do not all lie in one proportion between them).
    const auto shareOf = [&](const QColor &devicePixel) {
        const int ink[3] = {colour.red(), colour.green(), colour.blue()};
        const int pixel[3] = {devicePixel.red(), devicePixel.green(), devicePixel.blue()};
        const int widest = int(std::min_element(ink, ink + 3) - ink);
        const double share = (255.0 - pixel[widest]) / (255 - ink[widest]);
        if (share < -0.01 || share > 1.01)
            return -1.0;
        for (int c = 0; c < 3; ++c)
            if (qAbs(pixel[c] - (255 - share * (255 - ink[c]))) > 6)
                return -1.0;
        return std::clamp(share, 0.0, 1.0);
    };

    int markedLogical = 0;
    double deviceInk = 0;
    int blends = 0;
    int mixedBlocks = 0;
    for (int ly = cellRect.top(); ly <= cellRect.bottom(); ++ly)
        for (int lx = cellRect.left(); lx <= cellRect.right(); ++lx) {
            markedLogical += markedAt(lx, ly);
            int around = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    around += markedAt(lx + dx, ly + dy);
            QSet<QRgb> block;
            for (int k = 0; k < 4; ++k) {
                const int x = 2 * lx + k % 2;
                const int y = 2 * ly + k / 2;
                const QColor actual = device.pixelColor(x, y);
                const QString where =
                    QStringLiteral("device pixel (%1, %2), %3").arg(x).arg(y).arg(actual.name());
                if (around == 9)
                    QVERIFY2(actual == colour, qPrintable(where + ", inside the mark"));
                else if (around == 0)
                    QVERIFY2(actual == White, qPrintable(where + ", away from the mark"));
                const double share = shareOf(actual);
                QVERIFY2(share >= 0, qPrintable(where + ", is no blend of white and the mark"));
                deviceInk += share;
                blends += actual != White && actual != colour;
                block.insert(actual.rgb());
            }
            mixedBlocks += block.size() > 1;
        }
    QVERIFY2(blends > 0, "the outline is not smoothed");
    QVERIFY2(mixedBlocks > 0, "every logical pixel is four equal device pixels");
    // Four device pixels a logical one: within a tenth of the picture's marked area.
    QVERIFY2(qAbs(deviceInk / 4 - markedLogical) <= markedLogical / 10.0,
             qPrintable(QStringLiteral("%1 device pixels' worth against %2 marked pixels")
                            .arg(deviceInk / 4)
                            .arg(markedLogical)));
}

// The grid's 1-pixel lines lie at logical multiples of 15: on device pixels 2 * 15 * k and the
// one after, every other device pixel between them being a cell's.
void TestHighDpi::gridLinesAreTwoDevicePixelsWide()
{
    constexpr int count = 10;
    TShownBoard shown(count);
    const QImage device = shown.devicePixels();
    const int gridEnd = 2 * count * Pitch; // the device pixel after the last line's first
    constexpr int inCell = 2 * 7;          // a device column, or row, inside the first cells

    for (int at = 0; at < gridEnd + 2; ++at) {
        const bool onLine = (at / 2) % Pitch == 0;
        const QColor expected = onLine ? Navy : White;
        if (device.pixelColor(inCell, at) != expected)
            QFAIL(qPrintable(QStringLiteral("device row %1 is %2 in a column of the first cells")
                                 .arg(at)
                                 .arg(describe(device.pixelColor(inCell, at)))));
        if (device.pixelColor(at, inCell) != expected)
            QFAIL(qPrintable(QStringLiteral("device column %1 is %2 in a row of the first cells")
                                 .arg(at)
                                 .arg(describe(device.pixelColor(at, inCell)))));
    }
}

namespace {

// The controls of the setup window by name, as the window that the fixture creates has them.
QWidget *setupControl(const QString &name)
{
    const QHash<QString, QWidget *> controls = {
        {QStringLiteral("role box"), Form1->RadioGroup1},
        {QStringLiteral("OK"), Form1->BitBtn1},
        {QStringLiteral("Cancel"), Form1->BitBtn2},
        {QStringLiteral("server panel"), Form1->Panel1},
        {QStringLiteral("server name"), Form1->Edit1},
        {QStringLiteral("piece list"), Form1->ComboBox1},
        {QStringLiteral("first move list"), Form1->ComboBox2},
        {QStringLiteral("win length list"), Form1->ComboBox3},
        {QStringLiteral("board size list"), Form1->ComboBox4},
        {QStringLiteral("server port"), Form1->SpinEdit1},
        {QStringLiteral("client panel"), Form1->Panel2},
        {QStringLiteral("client name"), Form1->Edit2},
        {QStringLiteral("host"), Form1->Edit3},
        {QStringLiteral("client port"), Form1->SpinEdit2},
    };
    return controls.value(name);
}

// Shows the setup window in a role and returns the windows, which tear down when it goes.
std::unique_ptr<TProgramWindows> showSetupWindow(int role)
{
    auto windows = std::make_unique<TProgramWindows>();
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        return nullptr;
    Form1->RadioGroup1->setItemIndex(role);
    return windows;
}

} // namespace

void TestHighDpi::setupWindowGeometry_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry"); // in the parent's logical pixels

    QTest::newRow("the role box") << 1 << "role box" << QRect(8, 8, 145, 65);
    QTest::newRow("OK") << 1 << "OK" << QRect(160, 16, 75, 25);
    QTest::newRow("Cancel") << 1 << "Cancel" << QRect(160, 48, 75, 25);
    QTest::newRow("the client panel at the bottom of a 208-pixel window")
        << 1 << "client panel" << QRect(0, 80, 246, 128);
    QTest::newRow("the client name") << 1 << "client name" << QRect(40, 16, 145, 21);
    QTest::newRow("the host") << 1 << "host" << QRect(40, 64, 145, 21);
    QTest::newRow("the client port") << 1 << "client port" << QRect(104, 98, 81, 22);
    QTest::newRow("the server panel at the bottom of a 346-pixel window")
        << 0 << "server panel" << QRect(0, 80, 246, 266);
    QTest::newRow("the server name") << 0 << "server name" << QRect(40, 16, 145, 21);
    QTest::newRow("the piece list") << 0 << "piece list" << QRect(40, 64, 145, 21);
    QTest::newRow("the first move list") << 0 << "first move list" << QRect(40, 112, 145, 21);
    QTest::newRow("the win length list") << 0 << "win length list" << QRect(40, 160, 145, 21);
    QTest::newRow("the board size list") << 0 << "board size list" << QRect(40, 208, 145, 21);
    QTest::newRow("the server port") << 0 << "server port" << QRect(104, 240, 81, 22);
}

void TestHighDpi::setupWindowGeometry()
{
    QFETCH(int, role);
    QFETCH(QString, control);
    QFETCH(QRect, geometry);

    const auto windows = showSetupWindow(role);
    QVERIFY(windows);
    QCOMPARE(Form1->size(), QSize(TForm1::ClientWidth, role == 0 ? 346 : 208));
    QWidget *widget = setupControl(control);
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->geometry(), geometry);
}

void TestHighDpi::setupWindowControlsLieInside_data()
{
    QTest::addColumn<int>("role");

    QTest::newRow("the server role") << 0;
    QTest::newRow("the client role") << 1;
}

// Every shown control, the labels sized to their text included, lies whole inside the window
// and inside its own parent: none is pushed out or cut off by larger text metrics.
void TestHighDpi::setupWindowControlsLieInside()
{
    QFETCH(int, role);

    const auto windows = showSetupWindow(role);
    QVERIFY(windows);
    const QList<QWidget *> widgets = Form1->findChildren<QWidget *>();
    QVERIFY(!widgets.isEmpty());
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        const QRect inWindow(widget->mapTo(Form1, QPoint(0, 0)), widget->size());
        const QString name = QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                                 .arg(QString::fromLatin1(widget->metaObject()->className()))
                                 .arg(widget->property("text").toString())
                                 .arg(inWindow.x())
                                 .arg(inWindow.y())
                                 .arg(inWindow.width())
                                 .arg(inWindow.height());
        QVERIFY2(Form1->rect().contains(inWindow), qPrintable(name + " leaves the window"));
        QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                 qPrintable(name + " leaves its parent"));
    }
}

QTEST_MAIN(TestHighDpi)
#include "tst_highdpi.moc"
