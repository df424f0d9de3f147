/*
 * Reads what the machine tells about itself from the sysfs tree, the C library and Qt.
 * Interfaces() walks SysfsRoot()/class/net, reads each entry's ifindex, type and flags through
 * ReadRegularFile, drops loopback and sorts the rest. NetworkAdapters and AdapterHardwareAddress
 * both rebuild that list on each call, so an adapter's number is its position at the time of the
 * call. Two file-scope values are shared state that tests set: the sysfs root, and a host resolver
 * that replaces the gethostbyname_r lookup when it is set.
 */
#include "platform/os/MachineInfo.h"

#include "platform/os/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Empty means /sys; SysfsRoot applies that default.
QString g_sysfsRoot;
// When empty, HostIPv4Addresses falls back to SystemHostLookup.
THostResolver g_resolver;

constexpr int kTypeEther = 1;        // ARPHRD_ETHER
constexpr int kTypeIeee802 = 6;      // ARPHRD_IEEE802
constexpr int kTypeLoopback = 772;   // ARPHRD_LOOPBACK
constexpr uint kFlagLoopback = 0x8;  // IFF_LOOPBACK

struct Interface {
    QString Name;
    int Index = 0;
    int Type = -1;
    // True when the interface's sysfs folder has a device entry; such interfaces sort first.
    bool Device = false;
};

QString NetFolder()
{
    return SysfsRoot() + QStringLiteral("/class/net");
}

// One attribute of an interface, without its line end; none when missing.
std::optional<QString> Attribute(const QString &name, const char *attribute)
{
    // Links are followed, and at most 4096 bytes are read, which is ample for a one-line
    // attribute.
    const TFileContents f = ReadRegularFile(NetFolder() + QLatin1Char('/') + name + QLatin1Char('/')
                                                + QLatin1String(attribute),
                                            4096, true);
    if (!f.Ok)
        return std::nullopt;
    return QString::fromLatin1(f.Bytes).trimmed();
}

std::optional<long long> NumberAttribute(const QString &name, const char *attribute)
{
    const auto text = Attribute(name, attribute);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // An empty text or one with other characters fails the conversion and gives none.
    const long long value = text->toLongLong(&ok, 0);  // decimal, or hexadecimal with 0x
    return ok ? std::optional<long long>(value) : std::nullopt;
}

// The interfaces other than loopback, in adapter order.
QList<Interface> Interfaces()
{
    QList<Interface> list;
    const QString net = NetFolder();
    for (const QString &name : FolderEntryNames(net)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;  // a hidden entry is not taken for an adapter
        // An entry without a readable numeric ifindex is skipped.
        const auto index = NumberAttribute(name, "ifindex");
        if (!index)
            continue;  // not an interface
        Interface i;
        i.Name = name;
        i.Index = int(*index);
        // A missing type becomes -1, which matches neither loopback nor an Ethernet type. Missing
        // flags count as 0, so only the type can then mark loopback.
        i.Type = int(NumberAttribute(name, "type").value_or(-1));
        const long long flags = NumberAttribute(name, "flags").value_or(0);
        if (i.Type == kTypeLoopback || (flags & kFlagLoopback))
            continue;
        i.Device = QFileInfo::exists(net + QLatin1Char('/') + name + QStringLiteral("/device"));
        list << i;
    }
    // Entries with a device come first, then the rest, each group by index; for example wlan0
    // (index 4, device), br0 (index 3) and eth0 (index 2, device) give eth0, wlan0, br0.
    std::stable_sort(list.begin(), list.end(), [](const Interface &a, const Interface &b) {
        if (a.Device != b.Device)
            return a.Device;
        return a.Index < b.Index;
    });
    return list;
}

std::optional<QList<std::array<quint8, 4>>> SystemHostLookup(const QString &host)
{
    const QByteArray name = host.toLocal8Bit();
    hostent entry{};
    hostent *found = nullptr;
    int lookupError = 0;
    std::vector<char> buffer(4096);
    int rc;
    // ERANGE means the buffer was too small, so it is doubled from 4096 bytes. The last try uses
    // 16 MiB (1 << 24); an ERANGE there ends the loop with rc nonzero, giving none.
    while ((rc = ::gethostbyname_r(name.constData(), &entry, buffer.data(), buffer.size(), &found,
                                   &lookupError))
               == ERANGE
           && buffer.size() < (size_t(1) << 24))
        buffer.resize(buffer.size() * 2);
    // A zero rc with a null result means the name is unknown.
    if (rc != 0 || !found)
        return std::nullopt;
    QList<std::array<quint8, 4>> addresses;
    // Only a 4-byte IPv4 answer fills the list; any other answer gives an empty list rather than
    // none.
    if (found->h_addrtype == AF_INET && found->h_length == 4) {
        for (char **a = found->h_addr_list; a && *a; ++a) {
            std::array<quint8, 4> bytes{};
            std::memcpy(bytes.data(), *a, 4);
            addresses << bytes;
        }
    }
    return addresses;
}

} // namespace

QString SysfsRoot()
{
    // Trailing slashes are removed, but a lone "/" stays; for example "/tmp/sys//" gives
    // "/tmp/sys".
    QString root = g_sysfsRoot.isEmpty() ? QStringLiteral("/sys") : g_sysfsRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

void SetSysfsRoot(const QString &folder)
{
    g_sysfsRoot = folder;
}

void SetHostResolver(THostResolver resolver)
{
    g_resolver = std::move(resolver);
}

QStringList NetworkAdapters()
{
    QStringList names;
    for (const Interface &i : Interfaces())
        names << i.Name;
    return names;
}

std::optional<std::array<quint8, 6>> AdapterHardwareAddress(int number)
{
    const QList<Interface> adapters = Interfaces();
    if (number < 0 || number >= adapters.size())
        return std::nullopt;
    const Interface &adapter = adapters.at(number);
    // Only adapters with a 6-byte (Ethernet-style) address have a MAC address.
    if (adapter.Type != kTypeEther && adapter.Type != kTypeIeee802)
        return std::nullopt;
    const auto text = Attribute(adapter.Name, "address");
    if (!text)
        return std::nullopt;
    // Each of the six parts must be exactly two hex digits; for example "0a:1b:2c:3d:4e:5f" gives
    // 0x0a to 0x5f, while "a:1b:2c:3d:4e:5f" is refused.
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() != 6)
        return std::nullopt;
    std::array<quint8, 6> mac{};
    for (int k = 0; k < 6; ++k) {
        bool ok = false;
        const uint byte = parts.at(k).toUInt(&ok, 16);
        if (!ok || parts.at(k).size() != 2 || byte > 0xFF)
            return std::nullopt;
        mac[size_t(k)] = quint8(byte);
    }
    return mac;
}

std::optional<quint32> FileSystemSerial(const QString &folder)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    int words[2];
    static_assert(sizeof(words) == sizeof(info.f_fsid));
    // The file-system id is two ints, folded by XOR; for example 0x12340000 and 0x00005678 give
    // 0x12345678.
    std::memcpy(words, &info.f_fsid, sizeof(words));
    return quint32(words[0]) ^ quint32(words[1]);
}

QString HostName()
{
    // What QHostInfo::localHostName gives too: the kernel's node name, as
    // gethostname reads it.
    return QSysInfo::machineHostName();
}

std::optional<QString> EffectiveUserName()
{
    // When sysconf reports no fixed bound (a value of 0 or less), a buffer of 16384 bytes is used
    // instead.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QStringList> HostIPv4Addresses(const QString &host)
{
    // A test resolver's answer is taken as it stands. An empty list stays an empty list, not none.
    const auto answer = g_resolver ? g_resolver(host) : SystemHostLookup(host);
    if (!answer)
        return std::nullopt;
    QStringList addresses;
    for (const auto &a : *answer)
        addresses << QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    return addresses;
}
