#pragma once
// What this machine tells about itself: its network adapters, the id of a
// file system, its host name, the user the process runs for and the host's
// IPv4 addresses.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The network interfaces other than loopback, as the kernel's sysfs tree
// shows them: first those backed by a device (NAME/device exists), then the
// others (pseudo interfaces such as bridges, tunnels or ifb), each group in
// the kernel's order (interface index). An adapter's number is its position
// in this list, so the first adapter is a real one whenever there is one.
QStringList NetworkAdapters();

// The folder that stands for /sys. Tests may point it at a prepared tree
// (class/net/NAME/{ifindex,type,flags,address,device}); an empty path
// restores /sys.
QString SysfsRoot();
void SetSysfsRoot(const QString &folder);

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

// The IPv4 addresses of a host name in the order of the host database (the
// order of the lines in the hosts file, of the records in a DNS answer): no
// re-sorting by address preference. As dotted decimal texts; none when the
// name does not resolve.
std::optional<QStringList> HostIPv4Addresses(const QString &host);

// The answer of the host lookup: each address as its 4 bytes in network
// order, in the host database's order; none when the name does not resolve.
using THostResolver = std::function<std::optional<QList<std::array<quint8, 4>>>(const QString &host)>;
// Tests may put an answer of their own in place of the system's host lookup;
// an empty function restores it.
void SetHostResolver(THostResolver resolver);
