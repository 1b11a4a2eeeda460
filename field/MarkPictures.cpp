#include "MarkPictures.h"

#include <QBitmap>
#include <QPainter>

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

} // namespace

TImageList loadImageList()
{
    return {QImage(QStringLiteral(":/res/cross.xpm")), QImage(QStringLiteral(":/res/nought.xpm"))};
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
}

void freeMarkPictures()
{
    delete BitmapX;
    BitmapX = nullptr;
    delete Bitmap0;
    Bitmap0 = nullptr;
}

void drawCellMark(const TGameField &Field, TRect ARect, TFieldValue value)
{
    QPainter *canvas = Field.Canvas();
    if (!canvas)
        return;
    canvas->fillRect(ARect.toQRect(), canvas->brush());

    const QPixmap *picture = nullptr;
    if (value == fv_X)
        picture = BitmapX;
    else if (value == fv_0)
        picture = Bitmap0;
    if (picture)
        canvas->drawPixmap(ARect.Left, ARect.Top, *picture);
}
