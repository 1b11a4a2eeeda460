// The square grid on which a game is shown and played. It paints its background and grid
// lines and knows nothing of boards or marks: every cell is handed to OnDrawSector to paint.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// A cell rectangle in the field's pixel coordinates; Right and Bottom are exclusive, unlike
// QRect's right() and bottom().
struct TRect
{
    int Left;
    int Top;
    int Right;
    int Bottom;

    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
};

// Paints one cell: Sender is the field, X the column and Y the row (both from 0), ARect the
// cell's own copy of its rectangle.
using TDrawSector = std::function<void(QObject *Sender, int X, int Y, TRect ARect)>;

class TGameField : public QWidget
{
    Q_OBJECT

public:
    explicit TGameField(QWidget *owner = nullptr);

    // Painting state of the field: the painter of the paint in progress, with the brush set to
    // Color and the pen to the grid line's colour and width. Null outside a paint.
    QPainter *Canvas() const { return canvas; }

    bool AutoSize() const { return autoSize; }
    QColor Color() const { return color; }
    QColor LineColor() const { return lineColor; }
    int LineWidth() const { return lineWidth; }
    int SectorsCount() const { return sectorsCount; }
    int SectorSize() const { return sectorSize; }

    // Each writer stores the value and asks for a repaint; the size follows at the next paint.
    virtual void setLineColor(QColor value);
    virtual void setLineWidth(int value);
    virtual void setSectorsCount(int value);
    virtual void setSectorSize(int value);
    virtual void setAutoSize(bool value);
    void setColor(QColor value);

    // Raises OnDrawSector for every cell, row by row from the top. Called outside a paint, it
    // repaints the whole field at once, so the cells show the owner's data when it returns.
    void DrawSectors();

    TDrawSector OnDrawSector;

    QSize sizeHint() const override;

signals:
    // A mouse press on the field, with the pointer in the field's pixel coordinates.
    void OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Paint(const QRect &clipRect);
    void DrawSector(int X, int Y);

    bool autoSize;
    QColor color;
    QColor lineColor;
    int lineWidth;
    int sectorsCount;
    int sectorSize;
    QPainter *canvas = nullptr;
};
