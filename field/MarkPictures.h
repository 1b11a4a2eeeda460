// The two 16 x 16 mark pictures and the painting of one cell of a board.
#pragma once

#include "GameField.h"
#include "Used.h"

#include <QImage>
#include <QPainterPath>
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
// top-left corner at the cell's top-left corner, at 1:1. Where a logical pixel is painted as
// HighDensityRatio device pixels across or more, the mark is filled as its outline traced from
// the picture, smooth at the device's resolution, where the picture enlarged pixel by pixel
// would show its steps.
void drawCellMark(const TGameField &Field, TRect ARect, TFieldValue value);

inline constexpr qreal HighDensityRatio = 1.5;

// The outline of the marked pixels of picture (those not of its bottom-left pixel's colour),
// in the picture's pixel coordinates: through the middle between the centres of a marked and
// an unmarked pixel, so that a straight edge stays on the pixels' edge and a staircase of
// steps one pixel long becomes a straight slope.
QPainterPath traceMark(const QImage &picture);
