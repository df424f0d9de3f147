#pragma once
// What this machine tells about itself: its network adapters, the id of a
// file system, its host name, the user the process runs for and the host's
// IPv4 addresses.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The network interfaces other than loopback, in the kernel's order; an
// adapter's number is its position in this list.
QStringList NetworkAdapters();

// The 6-byte hardware address of the adapter with this number; none when
// there is no such adapter or its address is not 6 bytes long.
std::optional<std::array<quint8, 6>> AdapterHardwareAddress(int number);

// A 32-bit serial for the file system that holds the folder (its file-system
// id); none when the folder cannot be examined.
std::optional<quint32> FileSystemSerial(const QString &folder);

// The machine's host name; empty when it cannot be read.
QString HostName();

// The name of the effective user of the process; none when it cannot be read.
std::optional<QString> EffectiveUserName();

// The IPv4 addresses of a host name, in the resolver's order, as dotted
// decimal texts; none when the name does not resolve.
std::optional<QStringList> HostIPv4Addresses(const QString &host);
