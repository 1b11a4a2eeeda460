#include "AppIdentity.h"

#include "MarkPictures.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

const QColor TileColor(0xFF, 0xFF, 0xFF);
const QColor LineColor(0x00, 0x00, 0x80);

// A mark picture with its background, the colour of its bottom-left pixel as in the game
// field, made transparent.
QImage transparentMark(const QImage &picture)
{
    QImage mark = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = mark.pixel(0, mark.height() - 1);
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (mark.pixel(x, y) == key)
                mark.setPixel(x, y, qRgba(0, 0, 0, 0));
    return mark;
}

// The smallest rectangle that holds every opaque pixel of mark.
QRect drawnPart(const QImage &mark)
{
    QRect part;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (qAlpha(mark.pixel(x, y)) != 0)
                part |= QRect(x, y, 1, 1);
    return part;
}

// The two mark pictures as the icon draws them.
struct TIconMarks
{
    TIconMarks()
    {
        const TImageList pictures = loadImageList();
        for (std::size_t i = 0; i < Marks.size(); ++i) {
            Marks[i] = transparentMark(pictures[i]);
            Parts[i] = drawnPart(Marks[i]);
        }
    }

    std::array<QImage, 2> Marks; // the cross, the nought
    std::array<QRect, 2> Parts;
};

// Below 32 pixels a cell is smaller than a mark's picture, and a lone cross in a frame reads as
// a close button: these sizes show the top-left corner of the board by hand, the lines along
// two edges and between the cells, a cross of one-pixel strokes and a ring. '#' is a line, 'X'
// the cross's colour, 'O' the nought's.
constexpr int SmallIconSize = 16;
constexpr const char *SmallIcon[SmallIconSize] = {
    "################", //
    "#.......#.......", //
    "#.X...X.#.......", //
    "#..X.X..#.......", //
    "#...X...#.......", //
    "#..X.X..#.......", //
    "#.X...X.#.......", //
    "#.......#.......", //
    "################", //
    "#.......#.......", //
    "#.......#..OOO..", //
    "#.......#.O...O.", //
    "#.......#.O...O.", //
    "#.......#.O...O.", //
    "#.......#..OOO..", //
    "#.......#.......", //
};

QImage drawSmallIcon(const TIconMarks &pictures, int size)
{
    const auto colourOf = [&](int mark) {
        const QImage &picture = pictures.Marks[mark];
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) != 0)
                    return QColor::fromRgb(picture.pixel(x, y));
        return QColor(LineColor);
    };
    const QColor cross = colourOf(0);
    const QColor nought = colourOf(1);
    QImage icon(SmallIconSize, SmallIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < SmallIconSize; ++y)
        for (int x = 0; x < SmallIconSize; ++x) {
            const char cell = SmallIcon[y][x];
            icon.setPixelColor(x, y,
                               cell == '#'   ? LineColor
                               : cell == 'X' ? cross
                               : cell == 'O' ? nought
                                             : TileColor);
        }
    if (size == SmallIconSize)
        return icon;
    return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage drawIcon(const TIconMarks &pictures, int size)
{
    if (size < 32)
        return drawSmallIcon(pictures, size);
    const auto &marks = pictures.Marks;
    constexpr int cells = 2;
    const int line = std::max(1, size / 32);
    // Lines at both edges and between the cells, the last one flush with the far edge.
    const int pitch = (size - line) / cells;

    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(TileColor);
    QPainter painter(&icon);
    for (int i = 0; i <= cells; ++i) {
        const int at = i == cells ? size - line : i * pitch;
        painter.fillRect(QRect(0, at, size, line), LineColor);
        painter.fillRect(QRect(at, 0, line, size), LineColor);
    }

    const QRect &cross = pictures.Parts[0];
    const QRect &nought = pictures.Parts[1];
    const int extent = std::max({cross.width(), cross.height(), nought.width(), nought.height()});
    const int inside = pitch - line; // a cell's pixels between its lines
    // The marks take about four fifths of a cell, as they do on the game field.
    const int factor = std::max(1, inside * 4 / (5 * extent));
    const auto place = [&](const QImage &mark, const QRect &part, int cell) {
        const QImage large =
            mark.scaled(mark.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const int cellStart = cell * pitch + line;
        const QSize drawn = part.size() * factor;
        const QPoint origin(cellStart + (inside - drawn.width()) / 2 - part.left() * factor,
                            cellStart + (inside - drawn.height()) / 2 - part.top() * factor);
        painter.drawImage(origin, large);
    };
    place(marks[0], cross, 0);
    place(marks[1], nought, 1);
    return icon;
}

} // namespace

QString applicationId()
{
    return QStringLiteral(XO_APPLICATION_ID);
}

QImage applicationIconImage(int size)
{
    return drawIcon(TIconMarks(), size);
}

QIcon applicationIcon()
{
    const TIconMarks pictures;
    QIcon icon;
    for (int size : WindowIconSizes)
        icon.addPixmap(QPixmap::fromImage(drawIcon(pictures, size)));
    return icon;
}
