#pragma once
// Application-wide state of the suite's programs and the foundation's shared
// routines. The state is a set of plain globals read and written directly by
// every part of the program, on the GUI thread only.
#include "platform/Exception.h"
#include "platform/text/FormatSettings.h"
#include "platform/OneBased.h"
#include "platform/text/TextBuffers.h"
#include "platform/text/TextUtil.h"

#include <QRect>
#include <QString>

class TAdvOfficeStatusBar;
class TAdvOfficeStatusPanel;

// ---- Program folder and paths (each folder path ends in "/") --------------
extern QString sAppPath;
extern QString sExeName;
extern QString sTempPath;
extern QString sSQLPath;
extern QString sLogsPath;
extern QString sPDFPath;

// ---- Program version and machine identity --------------------------------
extern QString sPrgVersion;
extern QString sMachineMAC;
extern QString sMachineSerial;
extern QString sMachineName;
extern QString sWinUser;
extern QString sMachineIP;
extern QString sMachineID;

// ---- Connector codes ------------------------------------------------------
extern QString sDefConnector;
extern QString sCommonConnector;
extern QString sLocalConnector;
extern QString sTillConnector;

// ---- Values of the machine settings file ----------------------------------
// Section "Common"
extern QString sCommonHost, sCommonUser, sCommonPswd, sCommonDBName, sSvrCat;
// Section "Local"
extern QString sLocalHost, sLocalUser, sLocalPswd, sLocalDBName, sStandAloneTill;
// Section "Till"
extern QString sTillHost, sTillUser, sTillPswd, sTillDBName, sAllowDBConnect;
extern QString sCompany, sBranch, sFixIP, sSkyvane;
extern QString sScaleAttached, sScalePort, sScaleBaudRate, sScaleDataBits;
extern QString sScaleStopBits, sScaleParity, sScaleMachine;
extern QString sSignPad, sTillLoginWH, sCardDeviceType, sCardDeviceID;
extern QString sAltPrinter1, sAltPrinter2, sAltPrinter3;
// Section "HelpDevice"
extern QString sDeviceActive, sDeviceIni, sDeviceUseCP, sDeviceCP, sDeviceUseIP;
extern QString sDeviceIPAddr, sDeviceIPPort, sRevmaxActive, sRevmaxURL;
extern QString sBDActive, sBDDeviceCode, sBDDeviceName;
// Section "System"
extern QString sSystemFormat;

// ---- Last connection strings built -----------------------------------------
extern QString sConnStrCommon;
extern QString sConnStrCompany;
extern QString sConnStrTill;

// ---- Failure texts -----------------------------------------------------------
extern QString sLastError;
extern QString sLastComment;
extern QString sLogMessage;

// ---- Signed-in user and suite code -------------------------------------------
extern QString sUserCode;
extern QString sLoginUser;
extern QString sSuiteCode;

// ---- Shared parameter slots, numbered from 1 -----------------------------
extern OneBased<QString, 15> sSlot;   // kind "S"
extern OneBased<qint32, 12> iSlot;    // kind "I"
extern OneBased<double, 12> dSlot;    // kind "D"
extern OneBased<bool, 6> lSlot;       // kind "B"

// ---- Status-bar message slots, one set for the whole application -----------
extern OneBased<QString, 6> sStatusText;
extern OneBased<QString, 6> sStatusKind;

// ---- Text buffers, lists and tables (created by sfg_InitGlobals) ------------
extern TextBuffer *memSQL1;     // SQL batch buffer 1
extern TextBuffer *memSQL2;     // SQL batch buffer 2
extern TextBuffer *memWork1, *memWork2, *cxmWork1, *cxmWork2;
extern StringList *slWork1, *slWork2, *slWork3;
extern TextTable *grdFormList, *grdCriteria1, *grdCriteria2, *grdCodeList;

// ---- Work strings and receipt-printer control strings -----------------------
extern OneBased<QString, 50> sWork;
extern QString sPrnBoldRevOn;
extern QString sPrnBoldOn;
extern QString sPrnBoldRevOff;

// ---- Start-up and slots -------------------------------------------------------
void sfg_InitGlobals();
void sfg_ClearSlots(const QString &kind);

// ---- Machine settings file and connection strings ----------------------------
bool sfg_ReadMachineSettings();
QString sfg_BuildConnStr(const QString &Connector, const QString &Host, const QString &DBase,
                         const QString &User, const QString &Pswd);

// ---- SQL batch buffers --------------------------------------------------------
bool sfg_AddSQL(const QString &statement, const QString &mode);

// ---- Error reporting ----------------------------------------------------------
// The report reaches the user through the dialogs that the UI library installs
// (ReportHooks.h).
void sfg_ShowError(const QString &errorNo, const QString &message, const QString &prgName,
                   const QString &routine);
bool sfg_GetErrorMessage(qint32 errorNo);

// ---- Status-bar messages and the screen cursor ---------------------------
// Defined in the UI library (foundation_ui), with the status bar and the cursor.
void sfg_ShowStatusMsg(const QString &kind, const QString &text, TAdvOfficeStatusBar *bar, int n);
void sfg_ClearStatusMsg(TAdvOfficeStatusBar *bar, int n);
void sfg_DrawStatusPanel(TAdvOfficeStatusBar *bar, TAdvOfficeStatusPanel *panel, const QRect &rect);
void sfg_SetCursor(const QString &name);

// ---- Date, time, text and number routines ---------------------------------
QString sfg_GetServerDate();
QString sfg_GetServerDateAdd(qint32 days);
QString sfg_GetTimeStr();
QString sfg_DateToYMD(const QString &s);
QString sfg_YMDToDate(const QString &s);
QString sfg_DatePart(const QString &s);
QString sfg_PadRight(const QString &s, QChar c, qint32 width);
QString sfg_PadLeft(const QString &s, QChar c, qint32 width);
double sfg_StrToNum(const QString &s);
