/*
 * Turns the fonts the forms name into the mapped faces at pixel heights, and pushes them down a
 * window's widget tree. ApplyFormFonts installs the Qt substitutions once, then Walk visits every
 * child that is not a window. For each widget, Walk decides whether it keeps its own font,
 * converted by FormFont, or takes its parent's. It records the font it left and that decision as
 * two dynamic properties, so a later walk can tell a font set since then from one the walk set
 * itself.
 */
#include "platform/ui/Fonts.h"

#include <QVariant>
#include <QWidget>

namespace {

const char *const kFormFont = "_velorin_form_font";        // the font the walk gave
const char *const kInherits = "_velorin_parent_font";      // true: follows its parent

void InstallSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A Windows face named anywhere else (a style sheet) finds its stand-in too.
    for (const TFontFace &face : FontMapping())
        QFont::insertSubstitution(face.WindowsFace, face.Family);
}

void Walk(QWidget *w, const QFont *parentFont)
{
    const QVariant given = w->property(kFormFont);
    // This is true when no walk has recorded a font yet, or when the widget's font now differs
    // from the recorded one.
    const bool changedSinceWalk = !given.isValid() || w->font() != given.value<QFont>();
    bool inherits;
    // A font set since the last walk is the widget's own. An unchanged one repeats the last walk's
    // decision. A widget never walked and never given a font follows its parent.
    if (w->testAttribute(Qt::WA_SetFont) && changedSinceWalk)
        inherits = false;  // a font of its own, from the form or the code
    else if (given.isValid())
        inherits = w->property(kInherits).toBool();
    else
        inherits = true;
    if (!parentFont)
        inherits = false;  // the window: its own font, or the application's

    const QFont target = inherits ? *parentFont : FormFont(w->font());
    // setFont marks WA_SetFont on a widget that inherits too, so on later walks only the recorded
    // font tells a walk's font from a new one. An equal font already set is left alone.
    if (w->font() != target || !w->testAttribute(Qt::WA_SetFont))
        w->setFont(target);
    w->setProperty(kFormFont, QVariant::fromValue(w->font()));
    w->setProperty(kInherits, inherits);

    const QFont mine = w->font();
    for (QObject *child : w->children()) {
        auto *cw = qobject_cast<QWidget *>(child);
        if (cw && !cw->isWindow())
            Walk(cw, &mine);
    }
}

} // namespace

const QList<TFontFace> &FontMapping()
{
    static const QList<TFontFace> mapping = {
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("fonts-liberation2")},
        {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"), QStringLiteral("fonts-liberation")},
        {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"), QStringLiteral("fonts-dejavu-core")},
    };
    return mapping;
}

QString PlatformFontFamily(const QString &windowsFamily)
{
    for (const TFontFace &face : FontMapping())
        if (windowsFamily.compare(face.WindowsFace, Qt::CaseInsensitive) == 0)
            return face.Family;
    return windowsFamily;
}

int FormPixels(qreal points)
{
    // 8 pt gives 10.67, rounded to 11 pixels; 11 pt gives 14.67, rounded to 15.
    return qRound(points * 96.0 / 72.0);
}

QFont PlatformFont(const QString &windowsFamily, int pointSize, bool bold)
{
    QFont font(windowsFamily);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QFont PlatformFontPx(const QString &windowsFamily, int height, bool bold)
{
    QFont font(windowsFamily);
    font.setPixelSize(height < 0 ? -height : height);
    font.setBold(bold);
    return font;
}

QFont FormFont(const QFont &font)
{
    QFont shown = font;
    const QString family = PlatformFontFamily(font.family());
    if (family != font.family())
        shown.setFamilies({family});
    // A font given in pixels has no point size (pointSizeF is negative), so it keeps its height
    // and only its family is mapped.
    if (font.pointSizeF() > 0)
        shown.setPixelSize(FormPixels(font.pointSizeF()));
    return shown;
}

void ApplyFormFonts(QWidget *window)
{
    InstallSubstitutes();
    Walk(window, nullptr);
}
