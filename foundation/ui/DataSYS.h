#pragma once
// The shared styles module: appearance presets, image lists, an action list,
// a popup menu and a timer that the forms of the suite name. It holds no code
// of its own; the status-bar painter draws its icons from MainImages.
#include "platform/ui/AdvOfficeStatusBar.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Stylers.h"

#include <QList>
#include <QObject>
#include <memory>

class QAction;
class QMenu;
class QTimer;

class TsData : public QObject {
    Q_OBJECT
public:
    explicit TsData(QObject *owner = nullptr);
    ~TsData() override;

    // ---- image lists --------------------------------------------------------
    TImageList MainImages{16, 16, 104};         // message-kind icons, button pictures
    TImageList MenuImages{16, 16, 4, false};
    TImageList KeyBoardImages{16, 16, 108};
    TImageList KeyBoardBlue{16, 16, 118};       // small navigation-bar images
    TImageList Images24x24{32, 32, 38, false};  // large navigation-bar images (32 x 32)
    TImageList Images32x32{32, 32, 21, false};
    TImageList Icons24x{24, 24, 150, false};
    TImageList Icons32x{32, 32, 150, false};
    TImageList MainMenuKBImages{32, 32, 31, false};

    // ---- status-bar stylers -----------------------------------------------------
    TAdvOfficeStatusBarStyler StatusBarWhite;
    TAdvOfficeStatusBarStyler MessageOfficeBar;
    TAdvOfficeStatusBarStyler StatusBarLuna;
    TAdvOfficeStatusBarStyler HeadOfficeBar;
    TAdvOfficeStatusBarStyler StatusBarRed;

    // ---- panel stylers ------------------------------------------------------------
    TAdvPanelStyler PanelStylerWhite;
    TAdvPanelStyler PanelStylerSilver;
    TAdvPanelStyler PanelStylerBlue, PanelStylerLuna, PanelStylerOrange, PanelStylerYellow;
    TAdvPanelStyler PanelStylerBackground, pnlStylerPopUp, PanelStylerMain, PanelStylerGreen;
    TAdvPanelStyler PanelStylerAdmin, pnlButtonGrey, PanelStylerRed, PanelStylerCyan;
    TAdvPanelStyler PanelStylerBlack, PanelStylerSales, PanelStylerEmpties, pnlMenuGrey;

    // ---- pager and menu stylers -------------------------------------------------
    TAdvOfficePagerOfficeStyler PageStylerWhite;
    TAdvOfficePagerOfficeStyler PageStyler;
    TAdvMenuOfficeStyler MenuStylerBlue;
    TAdvMenuOfficeStyler MenuStylerWhite;

    // ---- grid style repositories --------------------------------------------------
    TcxStyleRepository cxDBGridStyler;    // cxStyle1 .. cxStyle14, sheet cxGridStyler
    TcxStyleRepository cxDBGridStyler2;   // cxStyle15 .. cxStyle28, sheet cxGridStyler2
    TcxStyleRepository cxColumnStyler;    // cxStyle29 .. cxStyle42, sheet cxGridTableViewStyleSheet1
    TcxStyleRepository cxDBGridStyler3;   // cxStyle43 .. cxStyle56, sheet cxGridStyleSheet2

    // ---- action list: eight actions without handlers, hence disabled ----------------
    QList<QAction *> ActionList1;
    QAction *acAdd = nullptr;          // Insert
    QAction *acUpdate = nullptr;       // Enter
    QAction *acDelete = nullptr;       // Delete
    QAction *acExit = nullptr;         // Esc
    QAction *acGridCustom = nullptr;
    QAction *acGridPrint = nullptr;
    QAction *acGridExcel = nullptr;
    QAction *acGridRestore = nullptr;

    // ---- popup menu of the grids (attached to no control) ------------------------
    QMenu *mnuGrid = nullptr;
    QAction *CustomiseGrid1 = nullptr;      // image index 44
    QAction *N1 = nullptr;
    QAction *PrintGrid1 = nullptr;          // image index 47
    QAction *N2 = nullptr;
    QAction *ExportGridtoExcell1 = nullptr; // image index 99

    // ---- timer (disabled, no handler) ------------------------------------------------
    QTimer *MsgTimer = nullptr;

private:
    std::unique_ptr<QMenu> m_mnuGrid;
};

// The one instance, created at start-up; null before that.
extern TsData *sData;

// Registers the pictures compiled into the foundation. Safe to call more than once.
void InitFoundationResources();
