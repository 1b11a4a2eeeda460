#include "MarkPictures.h"

#include <QBitmap>
#include <QPainter>

QPixmap *BitmapX = nullptr;
QPixmap *Bitmap0 = nullptr;

namespace {

constexpr int PictureSize = 16;

void copyImage(QPixmap &Picture, const QImage &Image)
{
    Picture.fill(Qt::white);
    QPainter painter(&Picture);
    painter.drawImage(0, 0, Image);
}

// The transparent colour is the one of the picture's bottom-left pixel.
void setTransparent(QPixmap &Picture)
{
    const QColor key = Picture.toImage().pixelColor(0, PictureSize - 1);
    Picture.setMask(Picture.createMaskFromColor(key, Qt::MaskInColor));
}

} // namespace

TImageList LoadImageList()
{
    return {QImage(QStringLiteral(":/res/cross.xpm")), QImage(QStringLiteral(":/res/nought.xpm"))};
}

void MakeMarkPictures(const TImageList &ImageList)
{
    FreeMarkPictures();
    BitmapX = new QPixmap(PictureSize, PictureSize);
    Bitmap0 = new QPixmap(PictureSize, PictureSize);
    copyImage(*BitmapX, ImageList[0]);
    copyImage(*Bitmap0, ImageList[1]);
    setTransparent(*BitmapX);
    setTransparent(*Bitmap0);
}

void FreeMarkPictures()
{
    delete BitmapX;
    BitmapX = nullptr;
    delete Bitmap0;
    Bitmap0 = nullptr;
}

void DrawCellMark(const TGameField &Field, TRect ARect, TFieldValue Value)
{
    QPainter *canvas = Field.Canvas();
    if (!canvas)
        return;
    canvas->fillRect(ARect.toQRect(), canvas->brush());

    const QPixmap *picture = nullptr;
    if (Value == fv_X)
        picture = BitmapX;
    else if (Value == fv_0)
        picture = Bitmap0;
    if (picture)
        canvas->drawPixmap(ARect.Left, ARect.Top, *picture);
}
