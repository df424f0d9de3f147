#pragma once
// The window menu of a top-level window. Window managers keep their own menu
// to themselves, so a window gets a menu of its own with the standard entries
// (Restore, Move, Size, Minimize, Maximize, Close); a program may append
// entries. The menu opens with Shift+F10, the menu key and Alt+Space (where
// the window manager passes Alt+Space on; most keep it for their own window
// menu), and by a right click on a widget the window names as its title
// (OpenOnRightClick). Choosing an entry delivers its
// identifier through the Command signal; DefaultSysCommand does for the
// standard identifiers what the window manager would.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>

class QMenu;
class QWidget;

constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_SEPARATOR = 0x0800;

constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

class TSystemMenu : public QObject {
    Q_OBJECT
public:
    // Appends an entry (MF_STRING) or a separator (MF_SEPARATOR; id and text
    // are then not used). Returns true.
    bool AppendMenu(unsigned flags, unsigned id, const QString &text);

    // Opens the menu at a screen position and waits until it closes.
    void Popup(const QPoint &globalPos);
    // Opens the menu at the top left of the window.
    void PopupAtWindow();
    // A right click on this widget, or on any control it holds, opens the
    // menu where it was clicked.
    void OpenOnRightClick(QWidget *widget);

    // The keys that open the menu while its window is active.
    static QList<QKeySequence> OpeningKeys();

    QMenu *Menu() const { return m_menu; }
    QWidget *Window() const { return m_window; }

signals:
    // An entry was chosen: its identifier.
    void Command(unsigned id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend TSystemMenu *GetSystemMenu(QWidget *window, bool revert);
    explicit TSystemMenu(QWidget *window);
    void UpdateStandardEntries();

    QWidget *m_window;
    QMenu *m_menu;
    QSet<QObject *> m_rightClick;  // the widgets on which a right click opens the menu
};

// The window menu of a top-level window, created with its standard entries on
// the first call. With revert set the appended entries are removed again.
TSystemMenu *GetSystemMenu(QWidget *window, bool revert);

// The default handling of a window-menu command: the standard identifiers act
// on the window; every other identifier does nothing.
void DefaultSysCommand(QWidget *window, unsigned id);
