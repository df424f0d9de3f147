#pragma once
// A pager (a page control with tabs) and its pages, painted with the look of
// a pager styler: the tabs in the styler's font and colours, the selected tab
// in its own colour, and each page with a vertical gradient from the
// styler's page colour at the top to its second page colour at the bottom.
#include "platform/ui/Stylers.h"

#include <QTabWidget>

class TAdvOfficePager : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
public:
    explicit TAdvOfficePager(QWidget *parent = nullptr);

    // The styler must outlive the pager (the shared styles module keeps them).
    void SetStyler(const TAdvOfficePagerOfficeStyler *styler);
    const TAdvOfficePagerOfficeStyler *Styler() const { return m_styler; }

    // The height of the tabs, in pixels.
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void applyTabFont();

    const TAdvOfficePagerOfficeStyler *m_styler = nullptr;
    int m_tabHeight = 20;
};

// A page of a pager: painted with its pager's page colours (white without a
// styler); the controls on it are drawn over that background.
class TAdvOfficePage : public QWidget {
    Q_OBJECT
public:
    explicit TAdvOfficePage(QWidget *parent = nullptr);

    // The pager that holds the page; null while it is in none.
    TAdvOfficePager *Pager() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
