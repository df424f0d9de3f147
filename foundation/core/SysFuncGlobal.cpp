// The application-wide state: every global starts empty, 0 or False when the
// program loads; sfg_InitGlobals gives the start-up values.
#include "SysFuncGlobal.h"

// Namespace-scope objects, built before main runs; sfg_InitGlobals and sfg_ReadMachineSettings
// give them their values.
QString sAppPath, sExeName, sTempPath, sSQLPath, sLogsPath, sPDFPath;

QString sPrgVersion, sMachineMAC, sMachineSerial, sMachineName, sWinUser, sMachineIP, sMachineID;

QString sDefConnector, sCommonConnector, sLocalConnector, sTillConnector;

QString sCommonHost, sCommonUser, sCommonPswd, sCommonDBName, sSvrCat;
QString sLocalHost, sLocalUser, sLocalPswd, sLocalDBName, sStandAloneTill;
QString sTillHost, sTillUser, sTillPswd, sTillDBName, sAllowDBConnect;
QString sCompany, sBranch, sFixIP, sSkyvane;
QString sScaleAttached, sScalePort, sScaleBaudRate, sScaleDataBits;
QString sScaleStopBits, sScaleParity, sScaleMachine;
QString sSignPad, sTillLoginWH, sCardDeviceType, sCardDeviceID;
QString sAltPrinter1, sAltPrinter2, sAltPrinter3;
QString sDeviceActive, sDeviceIni, sDeviceUseCP, sDeviceCP, sDeviceUseIP;
QString sDeviceIPAddr, sDeviceIPPort, sRevmaxActive, sRevmaxURL;
QString sBDActive, sBDDeviceCode, sBDDeviceName;
QString sSystemFormat;

QString sConnStrCommon, sConnStrCompany, sConnStrTill;

QString sLastError, sLastComment, sLogMessage;

QString sUserCode, sLoginUser, sSuiteCode;

OneBased<QString, 15> sSlot;
OneBased<qint32, 12> iSlot;
OneBased<double, 12> dSlot;
OneBased<bool, 6> lSlot;

OneBased<QString, 6> sStatusText;
OneBased<QString, 6> sStatusKind;

// Raw owning pointers that stay null until sfg_InitGlobals replaces them. sfg_AddSQL dereferences
// memSQL1 without a check, so it must run only after start-up.
TextBuffer *memSQL1 = nullptr;
TextBuffer *memSQL2 = nullptr;
TextBuffer *memWork1 = nullptr, *memWork2 = nullptr, *cxmWork1 = nullptr, *cxmWork2 = nullptr;
StringList *slWork1 = nullptr, *slWork2 = nullptr, *slWork3 = nullptr;
TextTable *grdFormList = nullptr, *grdCriteria1 = nullptr, *grdCriteria2 = nullptr, *grdCodeList = nullptr;

OneBased<QString, 50> sWork;
QString sPrnBoldRevOn, sPrnBoldOn, sPrnBoldRevOff;

// An empty kind clears all four slot arrays. "S", "I", "D" or "B" clears only its own array, and
// any other text, even lowercase "s", clears nothing. sfg_ShowError calls this with an empty kind
// before every report, so slot values never survive an error.
void sfg_ClearSlots(const QString &kind)
{
    // Four independent tests; the kind is compared exactly.
    if (kind.isEmpty() || kind == QLatin1String("S"))
        sSlot.Fill(QString());
    if (kind.isEmpty() || kind == QLatin1String("I"))
        iSlot.Fill(0);
    if (kind.isEmpty() || kind == QLatin1String("D"))
        dSlot.Fill(0.0);
    if (kind.isEmpty() || kind == QLatin1String("B"))
        lSlot.Fill(false);
}
