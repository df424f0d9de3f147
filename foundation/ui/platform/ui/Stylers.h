#pragma once
// Appearance presets ("stylers") that the forms name by name from the shared
// styles module: panel, pager and menu presets, and the grid style
// repositories. They are plain data; the widgets that use them read them.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

enum class TBevel { bvNone, bvLowered, bvRaised };

struct TAdvPanelStyler {
    QString Name;
    QColor Color;            // background, top of the gradient
    QColor ColorTo;          // bottom of the gradient; invalid: no gradient
    TBevel BevelInner = TBevel::bvNone;
    TBevel BevelOuter = TBevel::bvNone;
    int BevelWidth = 1;
    QColor BorderColor;      // invalid: no border
    QFont Font;
    QColor FontColor;
    QColor CaptionColor;     // the caption bar
    QFont CaptionFont;
    QColor CaptionFontColor;
};

struct TAdvOfficePagerOfficeStyler {
    QString Name;
    QString Preset;          // the pack's preset the styler starts from
    QColor PageColor;        // pages: vertical gradient from PageColor ...
    QColor PageColorTo;      // ... to PageColorTo
    QFont TabFont;
    QColor TabTextColor;
    QColor TabColor;
    QColor TabColorTo;
    QColor TabSelectedColor;
    QColor BorderColor;
};

struct TAdvMenuOfficeStyler {
    QString Name;
    QColor MenuColor;
    QColor SelectedColor;
    QColor SelectedColorTo;
    QColor SideBarColor;
    QFont Font;
    QColor FontColor;
};

// A grid style: background colour, font and text colour.
struct TcxStyle {
    QString Name;
    QColor Color;
    QFont Font;
    QColor TextColor;
};

// A table-view style sheet: which style of its repository each part of a
// grid view uses, by the part's name.
struct TcxGridTableViewStyleSheet {
    QString Name;
    QList<QPair<QString, QString>> Parts;   // (part, style name)
};

struct TcxStyleRepository {
    QString Name;
    QList<TcxStyle> Styles;
    QList<TcxGridTableViewStyleSheet> StyleSheets;

    const TcxStyle *Style(const QString &name) const
    {
        for (const TcxStyle &style : Styles)
            if (style.Name == name)
                return &style;
        return nullptr;
    }
};
