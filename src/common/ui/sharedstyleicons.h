#pragma once
// The application's style, wrapped so that every standard picture is read once.
#include <QStyle>

#include <span>

// Qt's styles read a standard picture anew each time a control asks for it (every size it has, up to
// 128 pixels, and a search of the icon theme): each dock's title buttons, each toolbar's and menu
// bar's extension button ask for theirs. Installed as the application's style, the wrapper keeps
// each picture it was asked for (by picture, direction and palette) until the icon theme changes.
// The extension buttons' pictures, drawn only in a window too narrow for its bars, are read when
// first drawn or measured.
// Call once, after the application object is made and before any control is.
void ShareStandardIcons();

// Reads the icon theme's index and the given standard pictures (the application's direction and
// palette) into the shared store, from any thread, so that the window's thread finds them read. The
// store and Qt's icon theme, which has no lock of its own, are used under one lock: the window's
// thread may ask the style for pictures meanwhile, but must not search the icon theme by itself
// (QIcon::fromTheme) until this has returned. Where the platform cannot make pictures outside the
// window's thread, only the theme is read.
void PrepareStandardIcons(std::span<const QStyle::StandardPixmap> pictures);
