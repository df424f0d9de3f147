#pragma once
// The data module of the SQL Server instance's master database.
#include "platform/db/ADO.h"

#include <QObject>

class TmData : public QObject {
    Q_OBJECT
public:
    explicit TmData(QObject *owner = nullptr);

    // Components, in declaration order.
    TADOConnection *MasterDB;
    TADOQuery *msQuery1;
    TADOQuery *msQuery2;
    TADOQuery *msQuery3;
    TADOQuery *msLoadQuery1;
    TADOQuery *msUpdSQL;

    bool ConnectDB_MST(QString xDBConnector, QString xHost, QString xDBase, QString xUser, QString xPswd);
    bool Disconnect_MST();
    bool mst_ExecSQL();
};

extern TmData *mData;
