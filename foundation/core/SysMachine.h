#pragma once
// Which machine, which user and which program version the program runs with.
#include <QString>

QString GetAdapterMAC(quint8 lana);
QString GetMACAddress();
QString GetVolumeSerial();
QString GetPCName();
QString GetWinUserName();
QString GetIPAddress();
QString GetPrgVersion();
