#include "GameField.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QtMath>

#include <algorithm>
#include <cstdint>

namespace {

// The grid's sizes are 32-bit products that wrap on overflow; signed overflow is undefined in
// C++, so the product is taken unsigned and brought back.
int product32(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Pixels across (and down) that the grid of Count cells of pitch pixels spans.
int gridExtent(int Count, int pitch)
{
    return static_cast<int>(static_cast<std::uint32_t>(product32(Count, pitch)) + 1u);
}

} // namespace

TGameField::TGameField(QWidget *owner)
    : QWidget(owner), autoSize(true), color(palette().color(QPalette::Base)), lineColor(0, 0, 128),
      lineWidth(1), sectorsCount(10), sectorSize(15)
{
    resize(151, 151);
}

void TGameField::setLineColor(QColor value)
{
    lineColor = value;
    update();
    updateGeometry();
}

void TGameField::setLineWidth(int value)
{
    lineWidth = value;
    update();
    updateGeometry();
}

void TGameField::setSectorsCount(int value)
{
    sectorsCount = value;
    update();
    updateGeometry();
}

void TGameField::setSectorSize(int value)
{
    sectorSize = value;
    update();
    updateGeometry();
}

void TGameField::setAutoSize(bool value)
{
    autoSize = value;
    update();
    updateGeometry();
}

void TGameField::setColor(QColor value)
{
    color = value;
    update();
    updateGeometry();
}

void TGameField::DrawSectors()
{
    if (!OnDrawSector)
        return;
    if (!canvas) {
        // A widget can paint only inside its paint event; a synchronous repaint is how the
        // cells show the owner's data by the time this returns.
        repaint();
        return;
    }
    for (int Y = 0; Y < sectorsCount; ++Y)
        for (int X = 0; X < sectorsCount; ++X)
            DrawSector(X, Y);
}

QSize TGameField::sizeHint() const
{
    if (!autoSize)
        return size();
    const int n = std::max(gridExtent(sectorsCount, sectorSize), 0);
    return QSize(n, n);
}

void TGameField::paintEvent(QPaintEvent *event)
{
    Paint(event->rect());
}

void TGameField::mousePressEvent(QMouseEvent *event)
{
    // On a scaled screen the position may be fractional; it lies in the pixel it falls in,
    // which rounding could move onto the next grid line.
    const QPointF position = event->position();
    emit OnMouseDown(this, event->button(), event->modifiers(), qFloor(position.x()),
                     qFloor(position.y()));
}

void TGameField::Paint(const QRect &clipRect)
{
    const int n = std::max(gridExtent(sectorsCount, sectorSize), 0);
    if (autoSize && (n != width() || n != height()))
        resize(n, n);

    QPainter painter(this);
    canvas = &painter;
    const auto dropCanvas = qScopeGuard([this] { canvas = nullptr; });

    painter.setBrush(QBrush(color, Qt::SolidPattern));
    // A flat cap leaves out a line's end point, as a "line to" does: the corner pixel at
    // (N*S, N*S) keeps the background. Qt refuses negative pen widths.
    painter.setPen(QPen(lineColor, std::max(lineWidth, 0), Qt::SolidLine, Qt::FlatCap));
    painter.fillRect(clipRect, painter.brush());

    const int end = product32(sectorsCount, sectorSize);
    // A zero-length line still sets a pixel in Qt, where a "line to" sets none.
    if (sectorsCount >= 0 && end != 0) {
        // The lines are filled as the rectangles that the pen covers at a device pixel ratio
        // of 1. Qt strokes a 1-pixel pen under a scale of 2 one device pixel wide, with stray
        // pixels at the ends; a rectangle on whole logical pixels covers whole device pixels.
        const int thickness = std::max(lineWidth, 1);
        const int before = thickness / 2; // of a line's pixels, those above or left of it
        for (int i = 0; i <= sectorsCount; ++i) {
            const int at = product32(i, sectorSize);
            painter.fillRect(QRect(0, at - before, end, thickness), lineColor);
            painter.fillRect(QRect(at - before, 0, thickness, end), lineColor);
        }
    }

    DrawSectors();
}

void TGameField::DrawSector(int X, int Y)
{
    if (!OnDrawSector)
        return;
    const int left = product32(X, sectorSize);
    const int top = product32(Y, sectorSize);
    const TRect rect{left + 1, top + 1, left + sectorSize, top + sectorSize};
    OnDrawSector(this, X, Y, rect);
}
