#pragma once
// Shared pieces of the status-bar and dialog tests: a bar laid out like the
// sign-in dialog's, bound to the message painter, and pixel helpers.
#include "platform/ui/AdvOfficeStatusBar.h"
#include "DataSYS.h"
#include "platform/ui/Fonts.h"
#include "SysFuncGlobal.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <memory>

// A status bar with the given panels (width, look, own text), every one with
// centred text, whose owner-drawn panels are painted by sfg_DrawStatusPanel.
struct PanelSpec {
    int width;
    TPanelLook look;
    QString text;
};

inline std::unique_ptr<TAdvOfficeStatusBar> MakeBar(const QList<PanelSpec> &panels, bool show = true)
{
    auto bar = std::make_unique<TAdvOfficeStatusBar>();
    bar->setFont(FormFont(PlatformFont(QStringLiteral("Tahoma"), 8)));
    if (sData)
        bar->SetStyler(&sData->StatusBarWhite);
    int width = 2;
    for (const PanelSpec &spec : panels) {
        TAdvOfficeStatusPanel *panel = bar->AddPanel();
        panel->SetWidth(spec.width);
        panel->SetLook(spec.look);
        panel->SetText(spec.text);
        panel->SetAlignment(Qt::AlignCenter);
        width += spec.width + 1;
    }
    TAdvOfficeStatusBar *raw = bar.get();
    QObject::connect(raw, &TAdvOfficeStatusBar::DrawPanel, raw,
                     [raw](TAdvOfficeStatusBar *, TAdvOfficeStatusPanel *panel, const QRect &rect, QPainter *) {
                         sfg_DrawStatusPanel(raw, panel, rect);
                     });
    bar->resize(width, 21);
    if (show)
        bar->show();
    return bar;
}

// The sign-in dialog's bar: "VSR999" (dark), message panel 1, the version.
inline std::unique_ptr<TAdvOfficeStatusBar> MakeSignInBar(bool show = true)
{
    return MakeBar({{65, TPanelLook::Dark, QStringLiteral("VSR999")},
                    {220, TPanelLook::Light, QStringLiteral("Velorin Server Registry")},
                    {115, TPanelLook::Light, QStringLiteral("Version : 1.0.0.0")}},
                   show);
}

// A picture of the widget as it stands once the waiting repaints are done
// (a grab in the middle of a queued repaint would paint the bar twice over).
inline QImage Grab(QWidget *w)
{
    QCoreApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor Pixel(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)); }

// The first column from x0 on, inside rows top..bottom, that holds a pixel
// other than the background; -1 when there is none.
inline int FirstColumnNotOf(const QImage &image, const QColor &background, int x0, int x1, int top, int bottom)
{
    for (int x = x0; x <= x1; ++x)
        for (int y = top; y <= bottom; ++y)
            if (Pixel(image, x, y) != background)
                return x;
    return -1;
}

// Whether a 16 x 16 area of the image equals the icon drawn on a plain background.
inline bool ShowsIcon(const QImage &image, int x, int y, int icon, const QColor &background)
{
    QImage expected(16, 16, QImage::Format_RGB32);
    expected.fill(background);
    {
        QPainter p(&expected);
        sData->MainImages.Draw(&p, 0, 0, icon, true);
    }
    return image.copy(x, y, 16, 16) == expected;
}
