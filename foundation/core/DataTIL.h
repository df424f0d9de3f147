/*
 * Declares the till's database module: the VelorinTILL connection, its batch update query, one
 * load query and twelve read queries that the constructor builds, the connect, disconnect, close
 * and batch methods, and the shared instance pointer tData.
 */
#pragma once
// The data module of the till's local database.
#include "platform/db/ADO.h"

#include <QObject>

class TtData : public QObject {
    Q_OBJECT
public:
    explicit TtData(QObject *owner = nullptr);

    // Components, in declaration order.
    TADOConnection *VelorinTILL;
    TADOQuery *tUpdSQL;
    TADOQuery *tLoadQuery1;
    TADOQuery *tQuery1;
    TADOQuery *tQuery2;
    TADOQuery *tQuery3;
    TADOQuery *tQuery4;
    TADOQuery *tQuery5;
    TADOQuery *tQuery6;
    TADOQuery *tQuery7;
    TADOQuery *tQuery8;
    TADOQuery *tQuery9;
    TADOQuery *tQuery10;
    TADOQuery *tQuery11;
    TADOQuery *tQuery12;

    bool ConnectDB_TIL();
    bool Disconnect_TIL();
    void Close_Query_TIL();
    void CloseDB_TIL();
    bool til_ExecSQL();
};

extern TtData *tData;
