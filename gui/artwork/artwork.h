#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn here: the application icon and the two banners (860 x 100).
QIcon ApplicationIcon();
// The application icon's picture at one size; needs no application object, so that the build can
// draw the icon theme's pictures with it (tools/appicon).
QImage ApplicationIconImage(int side);
// The sizes of the icon theme's pictures (share/icons/hicolor/NxN/apps).
inline constexpr int kApplicationIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};
// 129 or 185, 860 pixels wide or wider: a wider one's gradient spans it and its film strip keeps to
// its right edge.
QPixmap BannerPixmap(int banner, int width = 860);
// The small pictures by their resource ids (132 to 174): button glyphs and the type badges beside
// the output radios. A null icon for an id that has none.
QIcon ResourceIcon(int id);
