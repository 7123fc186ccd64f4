#pragma once
// The application's style, wrapped so that every standard picture is read once.

// Qt's styles read a standard picture anew each time a control asks for it (every size it has, up to
// 128 pixels, and a search of the icon theme): each dock's title buttons, each toolbar's and menu
// bar's extension button ask for theirs. Installed as the application's style, the wrapper keeps
// each picture it was asked for (by picture, direction and palette) until the icon theme changes.
// Call once, after the application object is made and before any control is.
void ShareStandardIcons();
