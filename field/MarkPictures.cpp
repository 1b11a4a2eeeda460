#include "MarkPictures.h"

#include <QBitmap>
#include <QImageReader>
#include <QPainter>

#include <cmath>

QPixmap *BitmapX = nullptr;
QPixmap *Bitmap0 = nullptr;

namespace {

constexpr int PictureSize = 16;

void copyImage(QPixmap &picture, const QImage &image)
{
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(0, 0, image);
}

// The transparent colour is the one of the picture's bottom-left pixel.
void setTransparent(QPixmap &picture)
{
    const QColor key = picture.toImage().pixelColor(0, PictureSize - 1);
    picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
}

// A mark as it is drawn at a high pixel density: its outline and its one colour.
struct TMarkOutline
{
    QPainterPath outline;
    QColor colour;
};

// Traced at the first paint at a high density, from the images the pictures were made from:
// tracing takes longer than making the pictures, and a screen of ratio 1 never needs it.
TImageList outlineImages;
TMarkOutline *outlineX = nullptr;
TMarkOutline *outline0 = nullptr;

TMarkOutline *makeOutline(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    QColor colour;
    for (int y = 0; y < image.height() && !colour.isValid(); ++y)
        for (int x = 0; x < image.width() && !colour.isValid(); ++x)
            if (image.pixel(x, y) != key)
                colour = QColor::fromRgb(image.pixel(x, y));
    return new TMarkOutline{traceMark(image), colour};
}

// Read as XPM and nothing else: left to find the format, Qt's image reader loads every image
// format plugin to ask whether it reads the file, a tenth of the start-up.
QImage readPicture(const QString &path)
{
    QImageReader reader(path, "XPM");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QPainterPath traceMark(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const QRgb key = height > 0 ? image.pixel(0, height - 1) : 0;
    const auto marked = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && image.pixel(x, y) != key;
    };

    // Marching squares over the squares whose corners are four neighbouring pixel centres:
    // each square adds the part of it on the marked side, walked clockwise from its top-left
    // corner, so that the parts of neighbouring squares meet edge to edge and fill as one.
    // Two marked corners diagonally opposite are joined, as touching pixels of a stroke are.
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    for (int y = -1; y < height; ++y)
        for (int x = -1; x < width; ++x) {
            const QPointF corners[4] = {
                {x + 0.5, y + 0.5}, {x + 1.5, y + 0.5}, {x + 1.5, y + 1.5}, {x + 0.5, y + 1.5}};
            const bool inside[4] = {marked(x, y), marked(x + 1, y), marked(x + 1, y + 1),
                                    marked(x, y + 1)};
            if (!inside[0] && !inside[1] && !inside[2] && !inside[3])
                continue;
            QPolygonF part;
            for (int k = 0; k < 4; ++k) {
                const int next = (k + 1) % 4;
                if (inside[k])
                    part << corners[k];
                if (inside[k] != inside[next])
                    part << (corners[k] + corners[next]) / 2;
            }
            outline.addPolygon(part);
            outline.closeSubpath();
        }
    return outline.simplified();
}

TImageList loadImageList()
{
    return {readPicture(QStringLiteral(":/res/cross.xpm")),
            readPicture(QStringLiteral(":/res/nought.xpm"))};
}

void makeMarkPictures(const TImageList &imageList)
{
    freeMarkPictures();
    BitmapX = new QPixmap(PictureSize, PictureSize);
    Bitmap0 = new QPixmap(PictureSize, PictureSize);
    copyImage(*BitmapX, imageList[0]);
    copyImage(*Bitmap0, imageList[1]);
    setTransparent(*BitmapX);
    setTransparent(*Bitmap0);
    outlineImages = imageList;
}

void freeMarkPictures()
{
    delete BitmapX;
    BitmapX = nullptr;
    delete Bitmap0;
    Bitmap0 = nullptr;
    delete outlineX;
    outlineX = nullptr;
    delete outline0;
    outline0 = nullptr;
    outlineImages = {};
}

void drawCellMark(const TGameField &Field, TRect ARect, TFieldValue value)
{
    QPainter *canvas = Field.Canvas();
    if (!canvas)
        return;
    canvas->fillRect(ARect.toQRect(), canvas->brush());

    const QPixmap *picture = nullptr;
    TMarkOutline **outline = nullptr;
    int image = 0;
    if (value == fv_X) {
        picture = BitmapX;
        outline = &outlineX;
    } else if (value == fv_0) {
        picture = Bitmap0;
        outline = &outline0;
        image = 1;
    }
    if (!picture)
        return;
    // Device pixels a logical pixel across: the screen's ratio when the field paints itself,
    // the target's when it is rendered into an image (the painter's device is the field then).
    const qreal density = std::sqrt(std::abs(canvas->deviceTransform().determinant()));
    if (density >= HighDensityRatio) {
        if (!*outline)
            *outline = makeOutline(outlineImages[image]);
        canvas->save();
        canvas->setRenderHint(QPainter::Antialiasing);
        canvas->translate(ARect.Left, ARect.Top);
        canvas->fillPath((*outline)->outline, (*outline)->colour);
        canvas->restore();
        return;
    }
    canvas->drawPixmap(ARect.Left, ARect.Top, *picture);
}
