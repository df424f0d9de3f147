#pragma once
// The fonts of the forms. The forms name Windows faces (Tahoma, Arial Narrow,
// Segoe UI) in points at 96 dots per inch; this machine shows them in the
// Debian faces that come nearest to their widths, in the pixel heights the
// forms were drawn with, so that every text fits where the forms put it.
//
// One mapping serves every window: the fonts that the code gives (stylers,
// status bars, dialogs) name the Windows faces and go through it. The form
// files name the Debian faces themselves, in the forms' point sizes: their
// controls look a font up as soon as it is given, before the walk, and a
// Windows face there would cost a search of fontconfig's fallbacks and load a
// face that is never shown. The walk (ApplyFormFonts) gives both their pixel
// heights.
#include <QFont>
#include <QList>
#include <QString>

class QWidget;

// One Windows face and the Debian face that stands in for it, with the
// Debian package that brings it (the install step installs each one).
struct TFontFace {
    QString WindowsFace;
    QString Family;
    QString Package;
};

// The mapping: Tahoma and Arial Narrow by the Liberation faces, whose advance
// widths come nearest to theirs (Liberation Sans Narrow has those of Arial
// Narrow; Liberation Sans is within a few per cent of Tahoma, where the
// condensed DejaVu Sans is about 14 per cent narrower), Segoe UI by DejaVu Sans.
const QList<TFontFace> &FontMapping();

// The Debian face for a Windows face; a face that is not a Windows face of
// the mapping (already a Debian one) stays as it is.
QString PlatformFontFamily(const QString &windowsFamily);

// The pixel height of a point size at 96 dots per inch, as Windows rounds it
// (8 pt is 11 pixels, 9 pt 12, 11 pt 15).
int FormPixels(qreal points);

// A font given as the forms give it ("Tahoma 8 pt"): the Windows face and
// the size in points. It is applied to a control through FormFont.
QFont PlatformFont(const QString &windowsFamily, int pointSize, bool bold = false);

// A font given by its height in pixels, as the form files store it (negative).
QFont PlatformFontPx(const QString &windowsFamily, int height, bool bold = false);

// The font a control shows for a font that a form gives: the Debian face in
// place of the Windows face, and a point size turned into pixels.
QFont FormFont(const QFont &font);

// Gives every control of the window its form font: a control that a form
// gives a font of its own shows that font, every other control the font of
// its parent, as the forms' controls take their parent's font. Call it again
// after a parent's font has changed (a styler applied): the controls that
// take their parent's font follow it.
void ApplyFormFonts(QWidget *window);
