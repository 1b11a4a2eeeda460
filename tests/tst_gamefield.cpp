/*
 * Checks a TGameField pixel by pixel and call by call: the grid it draws, the size it takes, the
 * cells it hands to OnDrawSector, the presses it reports and the marks painted into it. Pixel
 * tests usually render through renderField and compare the image, through firstDifference, with a
 * model computed by onGridLine and markPixel. The handlers set by recordCells and paintFromBoard
 * feed those renders: one notes what a cell receives, the other paints it from a board. BitmapX
 * and Bitmap0 are shared by the whole run, so a test that frees them has to make them again.
 */
#include "GameField.h"
#include "MarkPictures.h"
#include "Used.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

const QColor Navy(0, 0, 128);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
// The image is filled with it before a render, so a pixel that the field leaves unpainted shows.
const QColor Unpainted(0, 255, 0);

// One string is one pixel row from the top, so a pixel is read as grid[row][column]. The cross
// fills columns and rows 2 to 12; the empty margin keeps it off the grid lines once the picture is
// placed in a cell.
const QStringList CrossGrid = {
    "................", "................", "...........##...", "...##.....###...",
    "...###...####...", "...####.####....", "....#######.....", ".....#####......",
    ".....#####......", "....#######.....", "...####.####....", "..####...####...",
    "..##.......##...", "................", "................", "................",
};

// The nought is not centred: it fills columns 3 to 10 and rows 3 to 11, so the area it covers in a
// cell is 8 pixels wide and 9 high.
const QStringList NoughtGrid = {
    "................", "................", "................", ".....####.......",
    "....######......", "...###..###.....", "...##....##.....", "...##....##.....",
    "...##....##.....", "...###..###.....", "....######......", ".....####.......",
    "................", "................", "................", "................",
};

// What a 1-pixel grid puts at a pixel: lines at the multiples of pitch up to Count * pitch, each
// from 0 up to, but not including, Count * pitch.
bool onGridLine(int X, int Y, int Count, int pitch)
{
    if (Count < 0)
        return false;
    // With Count 10 and pitch 15, end is 150: (149, 150) lies on the last row line, but (150, 150)
    // fails both X < end and Y < end, so the far corner belongs to no line. With Count 0, end is 0
    // and no pixel passes.
    const int end = Count * pitch;
    const bool onRow = Y % pitch == 0 && Y <= end && X < end;
    const bool onColumn = X % pitch == 0 && X <= end && Y < end;
    return onRow || onColumn;
}

// The paint after a change sets the size and the size brings another paint, as on the screen;
// the pixels are those of that second paint, in an image of ratio 1.
QImage renderField(TGameField &Field)
{
    // AutoSize takes effect during a paint, so this throwaway render lets the field reach its
    // final size before the real image is sized from it.
    QImage settle(1, 1, QImage::Format_RGB32);
    Field.render(&settle);
    QImage image(Field.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(Unpainted);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the background itself, so
    // the fill colour survives wherever the field's own painting misses a pixel.
    Field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Empty when every pixel of the image is the colour colourAt gives it, else the first that is not.
QString firstDifference(const QImage &image, const std::function<QColor(int, int)> &colourAt)
{
    // For an image without pixels the loops never run and the result is empty, so a match says
    // nothing about the size; a caller that cares must compare the size as well.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor actual = image.pixelColor(x, y);
            const QColor expected = colourAt(x, y);
            // QColor compares alpha too, but name() gives only red, green and blue, so a pixel
            // that is off in alpha alone is reported with the same name twice.
            if (actual != expected)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.name(), expected.name());
        }
    return {};
}

// Brush and pen are copies taken inside the handler, because the field's Canvas() is null again
// once the paint is over and the test looks at them only then.
struct TCellEvent
{
    QObject *Sender;
    int X;
    int Y;
    TRect Rect;
    bool HasCanvas;
    QBrush Brush;
    QPen Pen;
};

void recordCells(TGameField &Field, QList<TCellEvent> &events)
{
    // The handler replaces the one set before and holds both arguments by reference, so field and
    // list must live as long as paints can come. Each paint appends to the list; nothing clears it
    // between paints.
    Field.OnDrawSector = [&Field, &events](QObject *Sender, int X, int Y, TRect ARect) {
        const QPainter *canvas = Field.Canvas();
        // A null canvas is recorded as HasCanvas false with a default brush and pen, so that it
        // ends as a failed check and not as a crash inside the paint.
        events.append({Sender, X, Y, ARect, canvas != nullptr, canvas ? canvas->brush() : QBrush(),
                       canvas ? canvas->pen() : QPen()});
    };
}

void paintFromBoard(TGameField &Field, const T_X0_Field &board)
{
    // The board is held by reference, so it must outlive the painting, and a cell changed later
    // shows at the next paint without setting the handler again. The board is indexed column
    // first, as board[X][Y].
    Field.OnDrawSector = [&Field, &board](QObject *, int X, int Y, TRect ARect) {
        drawCellMark(Field, ARect, board[X][Y]);
    };
}

// The colour that the marks of board put at a pixel, or an invalid colour where none falls.
QColor markPixel(const T_X0_Field &board, int pitch, int X, int Y)
{
    for (int cellX = 0; cellX < int(board.size()); ++cellX)
        for (int cellY = 0; cellY < int(board[cellX].size()); ++cellY) {
            const TFieldValue value = board[cellX][cellY];
            if (value != fv_X && value != fv_0)
                continue;
            // A picture starts one pixel past the lines on its cell's left and top. At pitch 15,
            // cell 3 starts at x = 46, so x = 48 is picture column 2, the first one the cross
            // uses.
            const int column = X - (cellX * pitch + 1);
            const int row = Y - (cellY * pitch + 1);
            // The picture is 16 pixels wide but the pitch may be 15, so neighbouring pictures
            // overlap by a pixel: cell 0 covers x 1 to 16 and cell 1 starts at 16. An empty grid
            // position therefore does not end the search, and the loops go on to the other cells.
            if (column < 0 || column >= 16 || row < 0 || row >= 16)
                continue;
            const QStringList &grid = value == fv_X ? CrossGrid : NoughtGrid;
            if (grid[row][column] == '#')
                return value == fv_X ? Red : Navy;
        }
    return {};
}

} // namespace

// Qt Test finds the private slots by name: initTestCase runs before the tests and cleanupTestCase
// after them, and a slot ending in _data fills the table whose rows its partner is run with, one
// at a time.
class TestGameField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void constructorValues();
    void autoSize_data();
    void autoSize();
    void fixedSizeLayoutTakesTheGridSize();
    void gridPixels_data();
    void gridPixels();
    void cellRect_data();
    void cellRect();
    void cellOrder_data();
    void cellOrder();
    void mousePress_data();
    void mousePress();
    void pictures_data();
    void pictures();
    void cellMarks_data();
    void cellMarks();
    void marksCoverWideLines_data();
    void marksCoverWideLines();
    void drawSectorsShowsMarksBeforeReturning();
    void cellsStayEmptyWithoutPictures();
};

void TestGameField::initTestCase()
{
    // The marks are painted from the global pictures, so they have to exist before the first test
    // that draws a cross or a nought.
    makeMarkPictures(loadImageList());
}

void TestGameField::cleanupTestCase()
{
    freeMarkPictures();
}

void TestGameField::constructorValues()
{
    TGameField field;
    QCOMPARE(field.AutoSize(), true);
    QCOMPARE(field.LineColor(), Navy);
    QCOMPARE(field.LineWidth(), 1);
    QCOMPARE(field.SectorsCount(), 10);
    QCOMPARE(field.SectorSize(), 15);
    QCOMPARE(field.Color(), field.palette().color(QPalette::Base));
    // 10 cells of 15 pixels and one more pixel for the closing line give 10 * 15 + 1 = 151.
    QCOMPARE(field.size(), QSize(151, 151));
    QVERIFY(!field.OnDrawSector);
    QVERIFY(!field.Canvas());
}

void TestGameField::autoSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<QSize>("size");

    QTest::newRow("25 cells of 15 pixels take 376 pixels") << 25 << 15 << QSize(376, 376);
    QTest::newRow("20 cells of 15 pixels take 301 pixels") << 20 << 15 << QSize(301, 301);
    QTest::newRow("15 cells of 15 pixels take 226 pixels") << 15 << 15 << QSize(226, 226);
    QTest::newRow("10 cells of 15 pixels take 151 pixels") << 10 << 15 << QSize(151, 151);
    QTest::newRow("10 cells of 20 pixels take 201 pixels") << 10 << 20 << QSize(201, 201);
    QTest::newRow("no cells take a single pixel") << 0 << 15 << QSize(1, 1);
    // Count * pitch + 1 would be -14 here; the expected size stops at zero.
    QTest::newRow("a negative count leaves no pixel") << -1 << 15 << QSize(0, 0);
}

void TestGameField::autoSize()
{
    QFETCH(int, count);
    QFETCH(int, pitch);
    QFETCH(QSize, size);

    TGameField field;
    field.setSectorsCount(count);
    field.setSectorSize(pitch);
    // The setters change only the hint: the size is still that of the constructor's 10 by 10 grid
    // until a paint applies the new one.
    QCOMPARE(field.size(), QSize(151, 151));
    QCOMPARE(field.sizeHint(), size);

    QImage image(field.size(), QImage::Format_RGB32);
    // This render is made at the old size and is wanted only for its side effect, the resize
    // checked next; its pixels are not looked at.
    field.render(&image);
    QCOMPARE(field.size(), size);
}

// A game window sets SectorsCount and then shows itself: its layout must size it to the grid
// before the first paint.
void TestGameField::fixedSizeLayoutTakesTheGridSize()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // SetFixedSize ties the window to the layout's size hint, so the window can follow the grid
    // only if the field's own hint is up to date.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *field = new TGameField(&window);
    layout->addWidget(field);
    layout->activate();
    QCOMPARE(window.size(), QSize(151, 151));

    field->setSectorsCount(20);
    window.show();
    // The sizes are read straight after show(), without waiting for events, so a field that relied
    // on a later paint to grow would still be 151 pixels wide here.
    QCOMPARE(field->size(), QSize(301, 301));
    QCOMPARE(window.size(), QSize(301, 301));
}

void TestGameField::gridPixels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<bool>("autoSize");
    // For rows with autoSize false this is the size the test gives the control; for the others it
    // is the size the control must reach by itself.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("lineColor");

    QTest::newRow("the constructor's field shows a 10 by 10 grid")
        << 10 << 15 << true << QSize(151, 151) << Navy;
    QTest::newRow("the 25 by 25 board") << 25 << 15 << true << QSize(376, 376) << Navy;
    QTest::newRow("a 20-pixel pitch") << 4 << 20 << true << QSize(81, 81) << Navy;
    QTest::newRow("lines take the colour of LineColor")
        << 10 << 15 << true << QSize(151, 151) << QColor(0, 128, 0);
    QTest::newRow("a larger control shows the background right of and below the grid")
        << 10 << 15 << false << QSize(200, 180) << Navy;
    QTest::newRow("a smaller control shows the grid cut off")
        << 10 << 15 << false << QSize(100, 80) << Navy;
    QTest::newRow("no cells show only the background") << 0 << 15 << true << QSize(1, 1) << Navy;
    QTest::newRow("a negative count draws no line") << -2 << 15 << false << QSize(40, 40) << Navy;
}

// No handler is set: the field paints background and grid only. The model leaves the corner
// pixel (N*S, N*S) to the background.
void TestGameField::gridPixels()
{
    QFETCH(int, count);
    QFETCH(int, pitch);
    QFETCH(bool, autoSize);
    QFETCH(QSize, size);
    QFETCH(QColor, lineColor);

    TGameField field;
    field.setColor(White);
    field.setLineColor(lineColor);
    field.setSectorsCount(count);
    field.setSectorSize(pitch);
    // AutoSize goes off before the resize and the render; left on, the next paint would bring the
    // control back to the grid's size.
    field.setAutoSize(autoSize);
    if (!autoSize)
        field.resize(size);

    const QImage image = renderField(field);
    QCOMPARE(field.size(), size);
    // This holds for both settings: with AutoSize off the hint is the control's own size, such as
    // 200 by 180, and not the 151 by 151 of its grid.
    QCOMPARE(field.sizeHint(), size);
    QCOMPARE(image.size(), size);
    const QString difference = firstDifference(
        image, [&](int x, int y) { return onGridLine(x, y, count, pitch) ? lineColor : White; });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(!field.Canvas());
}

void TestGameField::cellRect_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<QPoint>("cell");
    // A cell spans cell * pitch + 1 to cell * pitch + pitch, so at pitch 15 cell 2 runs from 31 to
    // 45. Right and Bottom thus lie on the next grid lines, which the cell's painting must leave
    // alone. QRect built from two corners gives the same numbers back from right() and bottom().
    QTest::addColumn<QRect>("rect"); // Left, Top, Right, Bottom as the corners

    QTest::newRow("cell (0, 0) lies inside the first lines")
        << 10 << 15 << QPoint(0, 0) << QRect(QPoint(1, 1), QPoint(15, 15));
    QTest::newRow("cell (2, 0) of a 15-pixel grid")
        << 25 << 15 << QPoint(2, 0) << QRect(QPoint(31, 1), QPoint(45, 15));
    QTest::newRow("cell (24, 24) of the 25 by 25 board")
        << 25 << 15 << QPoint(24, 24) << QRect(QPoint(361, 361), QPoint(375, 375));
    QTest::newRow("cell (3, 1) of a 20-pixel grid")
        << 4 << 20 << QPoint(3, 1) << QRect(QPoint(61, 21), QPoint(80, 40));
}

void TestGameField::cellRect()
{
    QFETCH(int, count);
    QFETCH(int, pitch);
    QFETCH(QPoint, cell);
    QFETCH(QRect, rect);

    TGameField field;
    field.setSectorsCount(count);
    field.setSectorSize(pitch);
    QList<TCellEvent> events;
    recordCells(field, events);
    renderField(field);

    // renderField paints more than once, so a cell may be in the list several times; the first
    // entry is taken, as the rectangle depends on cell and pitch only.
    const auto found = std::find_if(events.cbegin(), events.cend(), [&](const TCellEvent &e) {
        return e.X == cell.x() && e.Y == cell.y();
    });
    // A failing QVERIFY returns from the test, which keeps the lines below from dereferencing the
    // end iterator.
    QVERIFY(found != events.cend());
    QCOMPARE(found->Rect.Left, rect.left());
    QCOMPARE(found->Rect.Top, rect.top());
    QCOMPARE(found->Rect.Right, rect.right());
    QCOMPARE(found->Rect.Bottom, rect.bottom());
}

void TestGameField::cellOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lineWidth");

    QTest::newRow("the 10 by 10 grid visits 100 cells") << 10 << 1;
    QTest::newRow("the 25 by 25 board visits 625 cells") << 25 << 1;
    QTest::newRow("a single cell is visited once") << 1 << 1;
    QTest::newRow("wide lines leave the pen as wide for the handler") << 10 << 3;
    QTest::newRow("no cells raise no cell event") << 0 << 1;
    QTest::newRow("a negative count raises no cell event") << -3 << 1;
}

// Cells come row by row from the top, left to right, each with the canvas as the field set it up.
void TestGameField::cellOrder()
{
    QFETCH(int, count);
    QFETCH(int, lineWidth);

    // Background and line colour differ from each other and from the constructor's values, so a
    // swapped or unset brush or pen cannot pass.
    const QColor background(250, 240, 200);
    const QColor lineColor(10, 20, 30);
    TGameField field;
    field.setSectorsCount(count);
    field.setColor(background);
    field.setLineColor(lineColor);
    field.setLineWidth(lineWidth);
    // Kept at its size, the control paints for every count; every cell is visited, clipped or not.
    field.setAutoSize(false);

    QList<TCellEvent> events;
    recordCells(field, events);
    QImage image(field.size(), QImage::Format_RGB32);
    // One direct render, since the number of events is checked exactly and the second paint of
    // renderField could record the cells again.
    field.render(&image);

    // The sign is tested because -3 * -3 would ask for 9 events. With a count of 0 or less the
    // loop below does not run, so it never divides by zero.
    const int cells = count > 0 ? count * count : 0;
    QCOMPARE(events.size(), cells);
    for (int k = 0; k < cells; ++k) {
        const TCellEvent &event = events[k];
        QCOMPARE(event.Sender, &field);
        // With a count of 25, event 27 must be cell (2, 1): 27 % 25 = 2 and 27 / 25 = 1.
        QCOMPARE(event.X, k % count);
        QCOMPARE(event.Y, k / count);
        QVERIFY(event.HasCanvas);
        QCOMPARE(event.Brush.style(), Qt::SolidPattern);
        QCOMPARE(event.Brush.color(), background);
        QCOMPARE(event.Pen.style(), Qt::SolidLine);
        QCOMPARE(event.Pen.color(), lineColor);
        QCOMPARE(event.Pen.width(), lineWidth);
    }
}

void TestGameField::mousePress_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("a left press inside cell (0, 0)")
        << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(7, 7);
    QTest::newRow("a right press on the grid's last pixel")
        << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(150, 150);
    QTest::newRow("a middle press with shift held")
        << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(31, 44);
    // QTest takes the point (0, 0) for the widget's centre.
    QTest::newRow("a back button press on the left edge")
        << Qt::BackButton << Qt::KeyboardModifiers() << QPoint(0, 20);
}

void TestGameField::mousePress()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, position);

    struct TPress
    {
        QObject *Sender;
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Shift;
        QPoint Position;
    };
    // Declared before the field, the list is destroyed after it, so the connected lambda never
    // holds a dangling reference.
    QList<TPress> presses;
    TGameField field;
    connect(&field, &TGameField::OnMouseDown,
            [&presses](QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y) {
                presses.append({Sender, Button, Shift, QPoint(X, Y)});
            });

    QTest::mousePress(&field, button, modifiers, position);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses[0].Sender, &field);
    QCOMPARE(presses[0].Button, button);
    QCOMPARE(presses[0].Shift, modifiers);
    QCOMPARE(presses[0].Position, position);
}

void TestGameField::pictures_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QColor>("markColor");
    QTest::addColumn<int>("marked");

    QTest::newRow("image 0 is the red cross") << 0 << CrossGrid << Red << 66;
    QTest::newRow("image 1 is the navy nought") << 1 << NoughtGrid << Navy << 44;
}

// The image is the mark on white; the picture made from it draws the mark and leaves the white
// pixels as the surface was.
void TestGameField::pictures()
{
    QFETCH(int, index);
    QFETCH(QStringList, grid);
    QFETCH(QColor, markColor);
    QFETCH(int, marked);

    // Checks the model itself first: a mistyped row in the text grid would show up here as a wrong
    // number of marked pixels.
    QCOMPARE(grid.join(QString()).count('#'), marked);

    const QImage image = loadImageList()[index];
    // The size is checked before the comparison because the lambda indexes the 16 by 16 grid with
    // the image's coordinates.
    QCOMPARE(image.size(), QSize(16, 16));
    QString difference =
        firstDifference(image, [&](int x, int y) { return grid[y][x] == '#' ? markColor : White; });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    const QPixmap *picture = index == 0 ? BitmapX : Bitmap0;
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(16, 16));
    QImage drawn(16, 16, QImage::Format_RGB32);
    drawn.fill(Unpainted);
    {
        // The inner block ends the painter before the image it paints on is read.
        QPainter painter(&drawn);
        painter.drawPixmap(0, 0, *picture);
    }
    difference = firstDifference(
        drawn, [&](int x, int y) { return grid[y][x] == '#' ? markColor : Unpainted; });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestGameField::cellMarks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPoint>>("crosses");
    QTest::addColumn<QList<QPoint>>("noughts");
    QTest::addColumn<QList<QPoint>>("others"); // cells holding a value that is no mark
    QTest::addColumn<QRect>("markArea");       // where pixels off the lines are not white
    QTest::addColumn<QList<int>>("lines");     // grid lines that must stay navy from end to end

    QTest::newRow("an empty board shows white cells and the navy grid")
        << 10 << QList<QPoint>() << QList<QPoint>() << QList<QPoint>() << QRect()
        << QList<int>{0, 15, 150};
    QTest::newRow("a cross in cell (0, 0) stays within x and y 3 to 13")
        << 10 << QList<QPoint>{{0, 0}} << QList<QPoint>() << QList<QPoint>()
        << QRect(QPoint(3, 3), QPoint(13, 13)) << QList<int>{0, 15};
    QTest::newRow("a nought in cell (24, 24) stays within x 364 to 371 and y 364 to 372")
        << 25 << QList<QPoint>() << QList<QPoint>{{24, 24}} << QList<QPoint>()
        << QRect(QPoint(364, 364), QPoint(371, 372)) << QList<int>{0, 360, 375};
    // The cross starts at (46, 61) and covers x 48 to 58, y 63 to 73; the noughts cover x 64 to
    // 71, y 64 to 72 and x 49 to 56, y 79 to 87. Together they span x 48 to 71 and y 63 to 87.
    QTest::newRow("marks in neighbouring cells touch neither each other nor the lines between")
        << 10 << QList<QPoint>{{3, 4}} << QList<QPoint>{{4, 4}, {3, 5}} << QList<QPoint>()
        << QRect(QPoint(48, 63), QPoint(71, 87)) << QList<int>{45, 60, 75, 90};
    QTest::newRow("a cell value that is no mark draws no picture")
        << 10 << QList<QPoint>() << QList<QPoint>() << QList<QPoint>{{2, 2}} << QRect()
        << QList<int>{30, 45};
}

void TestGameField::cellMarks()
{
    QFETCH(int, count);
    QFETCH(QList<QPoint>, crosses);
    QFETCH(QList<QPoint>, noughts);
    QFETCH(QList<QPoint>, others);
    QFETCH(QRect, markArea);
    QFETCH(QList<int>, lines);

    constexpr int pitch = 15;
    T_X0_Field board;
    InitField(board, count);
    for (const QPoint &cell : crosses)
        board[cell.x()][cell.y()] = fv_X;
    for (const QPoint &cell : noughts)
        board[cell.x()][cell.y()] = fv_0;
    for (const QPoint &cell : others)
        board[cell.x()][cell.y()] = static_cast<TFieldValue>(3);

    TGameField field;
    field.setColor(White);
    field.setSectorsCount(count);
    paintFromBoard(field, board);
    const QImage image = renderField(field);

    const QString difference = firstDifference(image, [&](int x, int y) {
        // A mark takes precedence over the grid in the model, so a mark pixel that fell on a line
        // would be expected in the mark's colour; the line check further down catches that case.
        const QColor mark = markPixel(board, pitch, x, y);
        if (mark.isValid())
            return mark;
        return onGridLine(x, y, count, pitch) ? Navy : White;
    });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Joining a null rectangle with a pixel gives just that pixel, so the area grows from nothing
    // and stays equal to QRect() when no mark is drawn. Unlike the comparison above, this check
    // does not depend on markPixel but on numbers written in the table.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x % pitch != 0 && y % pitch != 0 && image.pixelColor(x, y) != White)
                area |= QRect(x, y, 1, 1);
    QCOMPARE(area, markArea);

    const int end = count * pitch;
    // t stops before end, as the corner pixel (end, end) is background. The line at end itself can
    // still be read, since the image is one pixel larger than the grid.
    for (int line : lines)
        for (int t = 0; t < end; ++t) {
            QCOMPARE(image.pixelColor(line, t), Navy);
            QCOMPARE(image.pixelColor(t, line), Navy);
        }

    // Painting again with nothing changed must give the same pixels. The size has settled by now,
    // so one render is enough, and the fresh fill would expose a pixel that the repeat leaves out.
    QImage again(field.size(), QImage::Format_RGB32);
    again.fill(Unpainted);
    field.render(&again, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(again, image);
}

void TestGameField::marksCoverWideLines_data()
{
    QTest::addColumn<int>("lineWidth");

    QTest::newRow("lines 2 pixels wide") << 2;
    QTest::newRow("lines 3 pixels wide") << 3;
    QTest::newRow("lines 5 pixels wide") << 5;
}

// A cell's painting covers whatever of a wide line falls inside its rectangle, and nothing of
// the line outside it.
void TestGameField::marksCoverWideLines()
{
    QFETCH(int, lineWidth);

    constexpr int count = 10;
    constexpr int pitch = 15;
    const auto insideCell = [](int x, int y) { return x % pitch != 0 && y % pitch != 0; };
    TGameField field;
    field.setColor(White);
    field.setLineWidth(lineWidth);

    // Rendered before a handler is set, so the lines lie bare. If they did not reach into the
    // cells, the check after it would pass without testing that the cells cover them.
    const QImage bare = renderField(field);
    bool spreads = false;
    for (int y = 0; y < count * pitch && !spreads; ++y)
        for (int x = 0; x < count * pitch && !spreads; ++x)
            spreads = insideCell(x, y) && bare.pixelColor(x, y) == Navy;
    QVERIFY2(spreads, "the wide lines do not reach into the cells");

    T_X0_Field board;
    InitField(board, count);
    // Two crosses side by side put the overlap of their pictures to the test: the left picture
    // also reaches over the line at x = 15 and the first pixel of the next cell, and neither may
    // change.
    board[0][0] = fv_X;
    board[1][0] = fv_X;
    paintFromBoard(field, board);
    const QImage image = renderField(field);
    // The range ends before 150, so the closing lines on the right and bottom are not checked
    // here.
    for (int y = 0; y < count * pitch; ++y)
        for (int x = 0; x < count * pitch; ++x) {
            QColor expected = Navy;
            if (insideCell(x, y)) {
                const QColor mark = markPixel(board, pitch, x, y);
                expected = mark.isValid() ? mark : White;
            }
            if (image.pixelColor(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixelColor(x, y).name(), expected.name())));
        }
}

// The game windows run the win check, and may open a message box, right after DrawSectors: the
// mark must already be on the screen by then.
void TestGameField::drawSectorsShowsMarksBeforeReturning()
{
    constexpr int count = 10;
    T_X0_Field board;
    InitField(board, count);
    TGameField field;
    field.setColor(White);
    paintFromBoard(field, board);
    field.show();
    // Without a window on the screen there would be nothing to read back later, so the first paint
    // of the empty board has to be over.
    QVERIFY(QTest::qWaitForWindowExposed(&field));

    int visited = 0;
    int withCanvas = 0;
    // The counting handler is set only after the window is shown and no events are run before
    // DrawSectors, so the counts come from that call alone.
    field.OnDrawSector = [&](QObject *, int X, int Y, TRect ARect) {
        ++visited;
        if (field.Canvas())
            ++withCanvas;
        drawCellMark(field, ARect, board[X][Y]);
    };
    board[3][4] = fv_X;
    field.DrawSectors();
    // Exactly 100 visits means that the call painted the cells once and did so before returning,
    // not in a paint event left for later.
    QCOMPARE(visited, count * count);
    QCOMPARE(withCanvas, count * count);
    QVERIFY(!field.Canvas());

    // The pixels are read from the screen, because a render would paint the mark afresh and prove
    // nothing about what DrawSectors had shown.
    const QPixmap screen = field.screen()->grabWindow(field.winId());
    // At another ratio a pixel of the grab would not be a pixel of the field, and the model's
    // coordinates would not fit.
    QCOMPARE(screen.devicePixelRatio(), 1.0);
    const QImage shown = screen.toImage();
    QCOMPARE(shown.size(), field.size());
    const QString difference = firstDifference(shown, [&](int x, int y) {
        const QColor mark = markPixel(board, 15, x, y);
        if (mark.isValid())
            return mark;
        return onGridLine(x, y, count, 15) ? Navy : White;
    });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestGameField::cellsStayEmptyWithoutPictures()
{
    // Drops the pictures shared by the run, so the field is painted with both pointers null while
    // the board still holds a cross and a nought.
    freeMarkPictures();
    QVERIFY(!BitmapX);
    QVERIFY(!Bitmap0);

    T_X0_Field board;
    InitField(board, 10);
    board[0][0] = fv_X;
    board[1][0] = fv_0;
    TGameField field;
    field.setColor(White);
    paintFromBoard(field, board);
    const QImage image = renderField(field);
    // The pictures are made again before the comparison, since a failing QVERIFY2 leaves the
    // function at once and would skip this line.
    makeMarkPictures(loadImageList());

    const QString difference = firstDifference(
        image, [](int x, int y) { return onGridLine(x, y, 10, 15) ? Navy : White; });
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Creates the application object before the tests run, which widgets and pixmaps need. The include
// after it brings in the moc output, required here because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestGameField)
#include "tst_gamefield.moc"
