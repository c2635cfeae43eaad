/*
 * Provides the Tahoma fonts of the forms. The family is resolved once, by registering Wine's
 * Tahoma file with Qt, and sizes are fixed in pixels so that layouts measure the same whatever the
 * screen's density.
 */
#include "ui/MoxFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace {

// Where Debian's fonts-wine puts its Tahoma; outside fontconfig's search path.
constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

QString loadTahoma() {
    if (QFile::exists(QLatin1String(kTahomaFile))) {
        const int id = QFontDatabase::addApplicationFont(QLatin1String(kTahomaFile));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) return families.first();
        }
    }
    return QStringLiteral("Tahoma");
}

}  // namespace

QString MoxFontFamily() {
    static const QString family = loadTahoma();
    return family;
}

int PointsToPixels(int pointSize) {
    // Adding 36, half of 72, rounds to the nearest pixel: 8 pt gives (768 + 36) / 72 = 11 px.
    return (pointSize * 96 + 36) / 72;
}

QFont MoxFontOf(const QString& family, int pointSize) {
    QFont font(family);
    font.setPixelSize(PointsToPixels(pointSize));
    return font;
}

QFont MoxFont(int pointSize) {
    return MoxFontOf(MoxFontFamily(), pointSize);
}
