#pragma once
// The Windows font faces that the forms name, mapped onto the nearest faces
// that Debian ships (fonts-dejavu).
#include <QFont>
#include <QString>

inline QString PlatformFontFamily(const QString &windowsFamily)
{
    // Tahoma and Arial Narrow are narrow faces: the condensed DejaVu Sans is
    // nearest to their widths, so the forms' texts fit where the forms put them.
    if (windowsFamily.compare(QLatin1String("Arial Narrow"), Qt::CaseInsensitive) == 0
        || windowsFamily.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans Condensed");
    // Segoe UI and anything else: a plain sans-serif face.
    return QStringLiteral("DejaVu Sans");
}

// Applies the face for a Windows family: fontconfig knows the condensed
// DejaVu Sans as a stretch of "DejaVu Sans", so the stretch is set as well.
inline void ApplyPlatformFamily(QFont &font, const QString &windowsFamily)
{
    const QString family = PlatformFontFamily(windowsFamily);
    if (family.endsWith(QLatin1String(" Condensed"))) {
        font.setFamily(family.chopped(10));
        font.setStretch(QFont::Condensed);
    } else {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::SansSerif);
}

// A font given in points, as the forms give "Tahoma 8 pt".
inline QFont PlatformFont(const QString &windowsFamily, int pointSize, bool bold = false)
{
    QFont font;
    ApplyPlatformFamily(font, windowsFamily);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// A font given by its height in pixels, as the forms store it (negative).
inline QFont PlatformFontPx(const QString &windowsFamily, int height, bool bold = false)
{
    QFont font;
    ApplyPlatformFamily(font, windowsFamily);
    font.setPixelSize(height < 0 ? -height : height);
    font.setBold(bold);
    return font;
}
