/*
 * Declares a QObject-based data module that holds two ADO connections, Velorin and RemoteDB, and
 * the ADO query and dataset components listed below, all as public pointers. Other code reaches
 * them through the global vData. One set of connect, close and execute methods carries a VLR
 * suffix or prefix, and a second set carries a Remote or rem one.
 */
#pragma once
// The data module of a company database and a remote database.
#include "platform/db/ADO.h"

#include <QObject>

class TvData : public QObject {
    Q_OBJECT
public:
    // Explicit, so a QObject pointer never converts to a TvData by accident; the owner defaults to
    // null.
    explicit TvData(QObject *owner = nullptr);

    // Components, in declaration order.
    TADOConnection *Velorin;
    TADOConnection *RemoteDB;
    TADOQuery *vUpdSQL;
    TADOQuery *vLoadQuery1;
    TADOQuery *vLoadQuery2;
    TADOQuery *vQuery1;
    TADOQuery *vQuery2;
    TADOQuery *vQuery3;
    TADOQuery *vQuery4;
    TADOQuery *vQuery5;
    TADOQuery *vQuery6;
    TADOQuery *vQuery7;
    TADOQuery *vQuery8;
    TADOQuery *vQuery9;
    TADOQuery *vQuery10;
    TADOQuery *vQuery11;
    TADOQuery *vQuery12;
    TADOQuery *vQuery13;
    TADOQuery *vQuery14;
    TADOQuery *vQuery15;
    TADOQuery *vMstQuery1;
    TADOQuery *vMstQuery2;
    TADOQuery *qryRebMst;
    TADOQuery *qryRebDet;
    TADOQuery *qryRebProd;
    TADOQuery *qryRebDept;
    TADOQuery *qryBulk;
    TADOQuery *qryPreAudit;
    TADOQuery *qryPostAudit;
    TADOQuery *qryRebBrch;
    TADOQuery *qryImages;
    TADOQuery *vQryTrig;
    TADOQuery *vDebMstQuery;
    TADOQuery *vDebBalQuery;
    TADOQuery *qryPostGL;
    TADOQuery *qryCO;
    TADOQuery *qryBranch;
    TADOQuery *qryRebVariant;
    TADOQuery *qryRebCategory;
    TADOQuery *qryDealTallyHdr;
    TADOQuery *qryDealTallyProd;
    TADOQuery *qryDealStructHdr;
    TADOQuery *qryDealStructDet;
    TADOQuery *qryDealProd;
    TADOQuery *qryDealDept;
    TADOQuery *qryDealVariant;
    TADOQuery *qryDealCategory;
    TADOQuery *qryDealFixedHdr;
    TADOQuery *qryDealFixedDet;
    TADOQuery *qryDealTallyDet;
    TADOQuery *vUpdTemplate;
    TADOQuery *remLoadQuery1;
    TADOQuery *remUpdSQL;
    TADOQuery *remQryTrig;
    TADOQuery *remQuery1;
    TADOQuery *remQuery2;
    TADOQuery *remQuery3;
    TADOQuery *remQuery4;
    TADOQuery *remQuery5;
    TADOQuery *remQuery6;
    TADOQuery *remQuery7;
    TADOQuery *remQuery8;
    TADOQuery *remQuery9;
    TADOQuery *remQuery10;
    TADOQuery *remQuery11;
    TADOQuery *remQuery12;
    TADODataSet *cds01;
    TADODataSet *cds02;
    TADODataSet *cds03;
    TADODataSet *cds04;
    TADODataSet *cds05;
    TADOQuery *remQueryImages;
    TADOQuery *vqrySerials;
    TADOQuery *qrySTKBalFix;
    TADOQuery *qryInfinity;

    // Takes the same five inputs that sfg_BuildConnStr takes, in the same order: connector code,
    // host, database, user and password. It reports success as a bool.
    bool ConnectDB_VLR(QString xDBConnector, QString xHost, QString xDBase, QString xUser, QString xPswd);
    bool Disconnect_VLR();
    void Close_Query_VLR();
    void CloseDB_VLR();
    bool vlr_ExecSQL(qint32 xMemoNo);
    bool ConnectDB_Remote(QString xDBConnector, QString xHost, QString xDBase, QString xUser, QString xPswd);
    void Close_Query_Remote();
    void CloseDB_Remote();
    bool rem_ExecSQL(qint32 xMemoNo);
};

// A single program-wide instance pointer; this is only a declaration, so the pointer must be set
// before any code uses it.
extern TvData *vData;
