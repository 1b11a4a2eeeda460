// What the desktop knows the program by: its application id and its icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>

// The base name of the desktop entry, of the icon and of the metainfo file. Under Wayland the
// compositor finds the window's icon through it.
QString applicationId();

// The square sizes, in pixels, in which the windows are given the icon: those of title bars and
// task bars. Larger views take the installed icon through the desktop entry; drawing them at
// every start would add to the start-up for nothing.
inline constexpr std::array<int, 4> WindowIconSizes = {16, 32, 48, 64};

// The icon at size x size pixels: a corner of the game field, two cells by two, with the cross
// picture in the top-left cell and the nought picture in the bottom-right one, each enlarged
// by a whole factor so that its pixels stay square; below 32 pixels, where a cell is smaller
// than a picture, the board's top-left corner drawn pixel by pixel with a small cross and ring.
QImage applicationIconImage(int size);

// The icon in the windows' sizes.
QIcon applicationIcon();
