#include "platform/os/VersionRecord.h"

#include <QFile>

#include <cstring>
#include <optional>

#include <link.h>
#include <sys/stat.h>

#if !defined(PRG_VERSION_MAJOR) || !defined(PRG_VERSION_MINOR) || !defined(PRG_VERSION_RELEASE) \
    || !defined(PRG_VERSION_BUILD)
#error "The program version numbers are set by the build (PRG_VERSION_MAJOR ...)"
#endif

#define VR_IN_RANGE(n) ((n) >= 0 && (n) <= 65535)
static_assert(VR_IN_RANGE(PRG_VERSION_MAJOR) && VR_IN_RANGE(PRG_VERSION_MINOR)
                  && VR_IN_RANGE(PRG_VERSION_RELEASE) && VR_IN_RANGE(PRG_VERSION_BUILD),
              "Each program version number lies between 0 and 65535");
#undef VR_IN_RANGE

namespace {

constexpr int kTagSize = 16;
constexpr int kRecordSize = 28;
constexpr quint32 kCheckSeed = 0xA5C3961Eu;

struct VersionRecordData {
    unsigned char Tag[kTagSize];
    unsigned char Numbers[8];   // four 16-bit numbers, little-endian
    unsigned char Check[4];     // 32-bit, little-endian
};
static_assert(sizeof(VersionRecordData) == kRecordSize);

constexpr quint32 CheckOf(quint16 major, quint16 minor, quint16 release, quint16 build)
{
    return ((quint32(major) << 16) | minor) ^ ((quint32(release) << 16) | build) ^ kCheckSeed;
}

constexpr unsigned char Lo(quint32 v, int shift) { return static_cast<unsigned char>((v >> shift) & 0xFF); }

constexpr quint16 kMajor = PRG_VERSION_MAJOR, kMinor = PRG_VERSION_MINOR, kRelease = PRG_VERSION_RELEASE,
                  kBuild = PRG_VERSION_BUILD;
constexpr quint32 kCheck = CheckOf(kMajor, kMinor, kRelease, kBuild);

// The record of this program. The tag exists once in the program file: here.
[[gnu::used]] const VersionRecordData kProgramVersion = {
    {0x7F, 'V', 'L', 'R', '-', 'P', 'R', 'G', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 0x01},
    {Lo(kMajor, 0), Lo(kMajor, 8), Lo(kMinor, 0), Lo(kMinor, 8), Lo(kRelease, 0), Lo(kRelease, 8),
     Lo(kBuild, 0), Lo(kBuild, 8)},
    {Lo(kCheck, 0), Lo(kCheck, 8), Lo(kCheck, 16), Lo(kCheck, 24)},
};

// The tag, read from the record at run time so that the compiler keeps no
// second copy of it in the program.
QByteArray Tag()
{
    QByteArray tag(kTagSize, '\0');
    const volatile unsigned char *src = kProgramVersion.Tag;
    for (int i = 0; i < kTagSize; ++i)
        tag[i] = char(src[i]);
    return tag;
}

quint16 U16(const char *p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }

// The version of a record's bytes (tag, numbers, check), when they are a valid record.
std::optional<TFileVersion> RecordAt(QByteArrayView data, qsizetype at, const QByteArray &tag)
{
    if (at < 0 || at + kRecordSize > data.size() || data.sliced(at, kTagSize) != tag)
        return std::nullopt;
    const char *p = data.data() + at + kTagSize;
    const TFileVersion v{U16(p), U16(p + 2), U16(p + 4), U16(p + 6)};
    const quint32 check = quint32(quint8(p[8])) | (quint32(quint8(p[9])) << 8)
                          | (quint32(quint8(p[10])) << 16) | (quint32(quint8(p[11])) << 24);
    if (check != CheckOf(v.Major, v.Minor, v.Release, v.Build))
        return std::nullopt;
    return v;
}

// Where this program's record stands in its program file. The record is
// loaded with the program, so the load segment that holds it tells its
// offset in the file. Nothing when the record is not in the program itself.
std::optional<qint64> OwnRecordOffset()
{
    struct Search {
        ElfW(Addr) address;
        std::optional<qint64> offset;
    } search{reinterpret_cast<ElfW(Addr)>(&kProgramVersion), std::nullopt};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            auto *s = static_cast<Search *>(data);
            // The program comes first and has no name of its own.
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                return 1;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s->address >= start
                    && s->address - start + kRecordSize <= segment.p_filesz) {
                    s->offset = qint64(segment.p_offset + (s->address - start));
                    break;
                }
            }
            return 1;
        },
        &search);
    return search.offset;
}

// True when the file is the program file this process runs from.
bool IsOwnProgramFile(const QFile &file)
{
    struct stat own {}, other {};
    return stat("/proc/self/exe", &own) == 0 && fstat(file.handle(), &other) == 0 && own.st_dev == other.st_dev
           && own.st_ino == other.st_ino;
}

} // namespace

TFileVersion BuiltInVersion() { return {kMajor, kMinor, kRelease, kBuild}; }

QByteArray VersionRecordBytes(const TFileVersion &v)
{
    QByteArray bytes = Tag();
    for (quint16 n : {v.Major, v.Minor, v.Release, v.Build}) {
        bytes += char(n & 0xFF);
        bytes += char(n >> 8);
    }
    const quint32 check = CheckOf(v.Major, v.Minor, v.Release, v.Build);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char(Lo(check, shift));
    return bytes;
}

bool ReadFileVersion(const QString &fileName, TFileVersion &version)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() < kRecordSize)
        return false;
    const QByteArray tag = Tag();
    // This program's own file: its record is read where the program was
    // loaded from, without going through the whole file.
    if (IsOwnProgramFile(file)) {
        if (const auto offset = OwnRecordOffset(); offset && file.seek(*offset)) {
            const QByteArray record = file.read(kRecordSize);
            if (const auto v = RecordAt(record, 0, tag)) {
                version = *v;
                return true;
            }
        }
    }
    const qint64 size = file.size();
    const uchar *mapped = file.map(0, size);
    QByteArray whole;
    if (!mapped) {
        file.seek(0);
        whole = file.readAll();
        if (whole.size() != size)
            return false;
    }
    const QByteArrayView data = mapped ? QByteArrayView(reinterpret_cast<const char *>(mapped), size)
                                       : QByteArrayView(whole);
    for (qsizetype at = data.indexOf(tag); at >= 0 && at + kRecordSize <= data.size();
         at = data.indexOf(tag, at + 1)) {
        if (const auto v = RecordAt(data, at, tag)) {
            version = *v;
            return true;
        }
    }
    return false;
}
