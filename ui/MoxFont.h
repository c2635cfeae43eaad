#pragma once
// The font of the maker's forms and pages: Tahoma, loaded from the Tahoma-metric font file that
// Wine ships, so that captions and texts are measured as the layouts expect.

#include <QFont>
#include <QString>

// The family name to use for "Tahoma"; loads the font file on first use. Falls back to the
// plain name (and so to the system's substitute) when the file is missing.
QString MoxFontFamily();
// Tahoma at the given point size, fixed to pixels as on a 96-dpi screen (8 pt = 11 px).
QFont MoxFont(int pointSize);
// A font of the given family and point size, fixed to pixels as on a 96-dpi screen.
QFont MoxFontOf(const QString& family, int pointSize);
// The pixel height of a font of the given point size on a 96-dpi screen (rounded).
int PointsToPixels(int pointSize);
