#pragma once
// A panel painted with the look of a panel styler: a background (plain or a
// vertical gradient), inner and outer bevels and an optional border. Its font
// and text colour come from the styler too.
#include "platform/ui/Stylers.h"

#include <QColor>
#include <QFrame>

class TAdvPanel : public QFrame {
    Q_OBJECT
public:
    explicit TAdvPanel(QWidget *parent = nullptr);

    // The styler must outlive the panel (the shared styles module keeps them).
    void SetStyler(const TAdvPanelStyler *styler);
    const TAdvPanelStyler *Styler() const { return m_styler; }

    // A colour of the panel's own, used when it has no styler.
    void SetColor(const QColor &color);
    QColor Color() const;

    // The width of the bevels, in pixels (the space they take on each side).
    int BevelSpace() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    const TAdvPanelStyler *m_styler = nullptr;
    QColor m_color = Qt::white;
};
