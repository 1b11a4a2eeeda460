// The two 16 x 16 mark pictures and the painting of one cell of a board.
#pragma once

#include "GameField.h"
#include "Used.h"

#include <QImage>
#include <QPixmap>

#include <array>

// The images the pictures are made from: image 0 the cross, image 1 the nought, each on white.
using TImageList = std::array<QImage, 2>;
TImageList loadImageList();

// The pictures, made when the setup window is created and freed when it is destroyed.
// White pixels are transparent: drawing a picture leaves them as the surface was.
extern QPixmap *BitmapX;
extern QPixmap *Bitmap0;

void makeMarkPictures(const TImageList &imageList);
void freeMarkPictures();

// Clears the cell with the field's canvas brush and draws the picture of value with its
// top-left corner at the cell's top-left corner, at 1:1.
void drawCellMark(const TGameField &Field, TRect ARect, TFieldValue value);
