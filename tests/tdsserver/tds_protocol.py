"""Wire format of the SQL Server protocol (TDS 7.0 to 7.4): packets, the
pre-login and login records, and the tokens of a server response."""

import datetime
import decimal
import struct

# Packet types
PKT_SQL_BATCH = 1
PKT_RPC = 3
PKT_REPLY = 4
PKT_ATTENTION = 6
PKT_BULK = 7
PKT_TRANSACTION = 14
PKT_LOGIN7 = 16
PKT_PRELOGIN = 18

# TDS versions as the client sends them in LOGIN7 (little-endian DWORD)
TDS70 = 0x70000000
TDS71 = 0x71000001
TDS72 = 0x72090002
TDS73A = 0x730A0003
TDS73B = 0x730B0003
TDS74 = 0x74000004

# Version word the server answers in LOGINACK (written big-endian)
_ACK_VERSION = {TDS70: 0x07000000, TDS71: 0x07010000, TDS72: 0x72090002,
                TDS73A: 0x730A0003, TDS73B: 0x730B0003, TDS74: 0x74000004}

# DONE status bits
DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_INXACT = 0x04
DONE_COUNT = 0x10
DONE_ATTN = 0x20

# Current-command codes used in DONE tokens
CMD_SELECT = 0xC1
CMD_INSERT = 0xC3
CMD_DELETE = 0xC4
CMD_UPDATE = 0xC5
CMD_OTHER = 0

# Transaction manager request types
TM_BEGIN_XACT = 5
TM_COMMIT_XACT = 7
TM_ROLLBACK_XACT = 8
TM_SAVE_XACT = 9

# Collation Latin1_General_CI_AS (code page 1252)
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])

SERVER_NAME = "TDSSERVER"
PRODUCT_NAME = "Microsoft SQL Server"
PRODUCT_VERSION = (15, 0, 2000)  # SQL Server 2019


class ProtocolError(Exception):
    pass


def negotiate_version(client_version):
    """The TDS version the server uses for a client's requested version."""
    if client_version >= TDS74:
        return TDS74
    for v in (TDS73B, TDS73A, TDS72, TDS71, TDS70):
        if client_version >= v:
            return v
    return TDS70


def ack_version(version):
    return _ACK_VERSION[version]


# ---------------------------------------------------------------- packets

def recv_exact(sock, n):
    buf = bytearray()
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            return None
        buf += chunk
    return bytes(buf)


def read_message(sock):
    """Reads one client message (all packets up to end-of-message).
    Returns (type, payload) or None when the client has gone."""
    payload = bytearray()
    ptype = None
    while True:
        header = recv_exact(sock, 8)
        if header is None:
            return None
        ptype, status, length = struct.unpack(">BBH", header[:4])
        if length < 8:
            raise ProtocolError("bad packet length %d" % length)
        body = recv_exact(sock, length - 8)
        if body is None:
            return None
        payload += body
        if status & 0x01:
            return ptype, bytes(payload)


def packetize(ptype, data, packet_size, spid):
    """Splits a message into packets of at most packet_size bytes."""
    out = bytearray()
    room = packet_size - 8
    pos = 0
    packet_id = 1
    while True:
        chunk = data[pos:pos + room]
        pos += len(chunk)
        last = pos >= len(data)
        out += struct.pack(">BBHHBB", ptype, 1 if last else 0, len(chunk) + 8,
                           spid & 0xFFFF, packet_id & 0xFF, 0)
        out += chunk
        packet_id += 1
        if last:
            return bytes(out)


# ---------------------------------------------------------------- pre-login

def parse_prelogin(data):
    options = {}
    pos = 0
    while pos < len(data) and data[pos] != 0xFF:
        token, off, length = struct.unpack(">BHH", data[pos:pos + 5])
        options[token] = data[off:off + length]
        pos += 5
    return options


def build_prelogin_reply():
    major, minor, build = PRODUCT_VERSION
    opts = [
        (0x00, struct.pack(">BBHH", major, minor, build, 0)),  # VERSION
        (0x01, b"\x02"),  # ENCRYPTION: not supported
        (0x02, b"\x00"),  # INSTOPT
        (0x03, b""),      # THREADID
        (0x04, b"\x00"),  # MARS off
    ]
    header_len = 5 * len(opts) + 1
    head = bytearray()
    body = bytearray()
    for token, value in opts:
        head += struct.pack(">BHH", token, header_len + len(body), len(value))
        body += value
    head.append(0xFF)
    return bytes(head + body)


# ---------------------------------------------------------------- login

def _decode_password(raw):
    out = bytearray()
    for b in raw:
        b ^= 0xA5
        out.append(((b & 0x0F) << 4) | (b >> 4))
    return out.decode("utf-16-le", "replace")


def parse_login7(data):
    if len(data) < 94:
        raise ProtocolError("short LOGIN7 record")
    (_length, version, packet_size, _prog_ver, client_pid, _conn_id,
     flags1, flags2, type_flags, flags3, _tz, _lcid) = struct.unpack(
        "<IIIIIIBBBBiI", data[:36])

    def field(index, password=False):
        off, count = struct.unpack("<HH", data[36 + 4 * index:40 + 4 * index])
        raw = data[off:off + 2 * count]
        if password:
            return _decode_password(raw)
        return raw.decode("utf-16-le", "replace")

    return {
        "version": version,
        "packet_size": packet_size,
        "client_pid": client_pid,
        "flags3": flags3,
        "host": field(0),
        "user": field(1),
        "password": field(2, password=True),
        "app": field(3),
        "server": field(4),
        "library": field(6),
        "language": field(7),
        "database": field(8),
        "feature_ext": bool(flags3 & 0x10),
    }


# ---------------------------------------------------------------- tokens

def b_varchar(text):
    raw = text.encode("utf-16-le")
    return bytes([len(raw) // 2]) + raw


def us_varchar(text):
    raw = text.encode("utf-16-le")
    return struct.pack("<H", len(raw) // 2) + raw


def b_varbyte(raw):
    return bytes([len(raw)]) + raw


class TokenWriter:
    """Builds the token stream of one server reply."""

    def __init__(self, version):
        self.version = version
        self.buf = bytearray()

    @property
    def tds72(self):
        return self.version >= TDS72

    @property
    def tds71(self):
        return self.version >= TDS71

    def bytes(self):
        return bytes(self.buf)

    def _env(self, kind, new, old):
        body = bytes([kind]) + new + old
        self.buf += b"\xE3" + struct.pack("<H", len(body)) + body

    def env_database(self, new, old):
        self._env(1, b_varchar(new), b_varchar(old))

    def env_language(self, new):
        self._env(2, b_varchar(new), b_varchar(""))

    def env_packet_size(self, size):
        self._env(4, b_varchar(str(size)), b_varchar(str(size)))

    def env_collation(self):
        self._env(7, b_varbyte(COLLATION), b_varbyte(b""))

    def env_begin_tran(self, descriptor):
        self._env(8, b_varbyte(descriptor), b_varbyte(b""))

    def env_commit_tran(self, descriptor):
        self._env(9, b_varbyte(b""), b_varbyte(descriptor))

    def env_rollback_tran(self, descriptor):
        self._env(10, b_varbyte(b""), b_varbyte(descriptor))

    def _message(self, token, number, state, klass, text):
        body = struct.pack("<iBB", number, state, klass) + us_varchar(text) + \
            b_varchar(SERVER_NAME) + b_varchar("")
        body += struct.pack("<i", 1) if self.tds72 else struct.pack("<H", 1)
        self.buf += bytes([token]) + struct.pack("<H", len(body)) + body

    def error(self, number, state, klass, text):
        self._message(0xAA, number, state, klass, text)

    def info(self, number, state, klass, text):
        self._message(0xAB, number, state, klass, text)

    def loginack(self):
        major, minor, build = PRODUCT_VERSION
        body = b"\x01" + struct.pack(">I", ack_version(self.version)) + \
            b_varchar(PRODUCT_NAME) + struct.pack(">BBH", major, minor, build)
        self.buf += b"\xAD" + struct.pack("<H", len(body)) + body

    def feature_ext_ack(self):
        self.buf += b"\xAE\xFF"

    def done(self, status, cmd=CMD_OTHER, count=0, token=0xFD):
        self.buf += bytes([token]) + struct.pack("<HH", status, cmd)
        self.buf += struct.pack("<Q", count) if self.tds72 else \
            struct.pack("<I", count & 0xFFFFFFFF)

    def return_status(self, value):
        self.buf += b"\x79" + struct.pack("<i", value)

    def colmetadata(self, columns):
        self.buf += b"\x81" + struct.pack("<H", len(columns))
        for col in columns:
            self.buf += struct.pack("<I", 0) if self.tds72 else struct.pack("<H", 0)
            self.buf += struct.pack("<H", 0x0001 | 0x0008)  # nullable, updatable
            self.buf += col.type_info(self)
            self.buf += b_varchar(col.name)

    def row(self, columns, values):
        self.buf += b"\xD1"
        for col, value in zip(columns, values):
            self.buf += col.encode(value, self)


# ---------------------------------------------------------------- columns

_DAY0 = datetime.date(1900, 1, 1)


def datetime_to_tds(value):
    days = (value.date() - _DAY0).days
    seconds = value.hour * 3600 + value.minute * 60 + value.second
    ticks = seconds * 300 + round(value.microsecond * 300 / 1_000_000)
    if ticks >= 300 * 86400:
        ticks = 300 * 86400 - 1
    return struct.pack("<iI", days, ticks)


def _decimal_size(precision):
    return 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17


def _time_size(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


def _time_ticks(value, scale):
    micro = ((value.hour * 60 + value.minute) * 60 + value.second) * 1_000_000 + value.microsecond
    return micro * 10 ** scale // 1_000_000


_DATE0 = datetime.date(1, 1, 1)
_EXACT = decimal.Context(prec=80)  # every digit of a decimal(38)
TDS73 = TDS73A


class Column:
    """One result column. kind is one of: tinyint smallint int bigint bit
    real float money smallmoney decimal datetime smalldatetime date time
    datetime2 uniqueidentifier nvarchar varchar varbinary. The date and
    time types of TDS 7.3 reach older clients as nvarchar, as SQL Server
    sends them."""

    INT_SIZES = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}
    # characters of the text form of date and time types before TDS 7.3
    _TEXT_LENGTH = {"date": 10, "time": 16, "datetime2": 27}

    def __init__(self, name, kind, max_chars=4000):
        self.name = name
        self.kind = kind
        self.precision = 18   # decimal only
        self.scale = 0        # decimal, time and datetime2
        self.numeric = False  # sent as NUMERICN rather than DECIMALN
        self.max_chars = max_chars  # characters (or bytes for varbinary)

    def _plp(self, writer):
        return writer.tds72 and self.max_chars > (4000 if self.kind == "nvarchar" else 8000)

    def _as_text(self, writer):
        return self.kind in self._TEXT_LENGTH and writer.version < TDS73

    def type_info(self, writer):
        k = self.kind
        if k in self.INT_SIZES:
            return bytes([0x26, self.INT_SIZES[k]])
        if k == "bit":
            return b"\x68\x01"
        if k in ("float", "real"):
            return b"\x6D\x08" if k == "float" else b"\x6D\x04"
        if k in ("money", "smallmoney"):
            return b"\x6E\x08" if k == "money" else b"\x6E\x04"
        if k in ("datetime", "smalldatetime"):
            return b"\x6F\x08" if k == "datetime" else b"\x6F\x04"
        if k == "decimal":
            return bytes([0x6C if self.numeric else 0x6A, _decimal_size(self.precision),
                          self.precision, self.scale])
        if k == "uniqueidentifier":
            return b"\x24\x10"
        coll = COLLATION if writer.tds71 else b""
        if self._as_text(writer):
            return b"\xE7" + struct.pack("<H", 2 * self._TEXT_LENGTH[k]) + coll
        if k == "date":
            return b"\x28"
        if k in ("time", "datetime2"):
            return bytes([0x29 if k == "time" else 0x2A, self.scale])
        if k == "nvarchar":
            size = 0xFFFF if self._plp(writer) else min(self.max_chars, 4000) * 2
            return b"\xE7" + struct.pack("<H", size) + coll
        if k == "varchar":
            size = 0xFFFF if self._plp(writer) else min(self.max_chars, 8000)
            return b"\xA7" + struct.pack("<H", size) + coll
        if k == "varbinary":
            size = 0xFFFF if self._plp(writer) else min(self.max_chars, 8000)
            return b"\xA5" + struct.pack("<H", size)
        raise ValueError(k)

    def _date_text(self, value):
        if self.kind == "date":
            return value.isoformat()
        if self.kind == "time":
            return value.strftime("%H:%M:%S.%f") + "0"
        return value.strftime("%Y-%m-%d %H:%M:%S.%f") + "0"

    def encode(self, value, writer):
        k = self.kind
        if value is None and not (k in ("nvarchar", "varchar", "varbinary") or
                                  self._as_text(writer)):
            return b"\x00"
        if k in self.INT_SIZES:
            size = self.INT_SIZES[k]
            return bytes([size]) + int(value).to_bytes(size, "little", signed=True)
        if k == "bit":
            return b"\x01" + (b"\x01" if value else b"\x00")
        if k == "float":
            return b"\x08" + struct.pack("<d", float(value))
        if k == "real":
            return b"\x04" + struct.pack("<f", float(value))
        if k in ("money", "smallmoney"):
            v = int(decimal.Decimal(value).scaleb(4, _EXACT).to_integral_value(
                rounding=decimal.ROUND_HALF_UP, context=_EXACT))
            if k == "smallmoney":
                return b"\x04" + struct.pack("<i", v)
            return b"\x08" + struct.pack("<iI", v >> 32, v & 0xFFFFFFFF)
        if k == "datetime":
            return b"\x08" + datetime_to_tds(value)
        if k == "smalldatetime":
            minutes = value.hour * 60 + value.minute + (1 if value.second >= 30 else 0)
            return b"\x04" + struct.pack("<HH", (value.date() - _DAY0).days, minutes)
        if k == "decimal":
            size = _decimal_size(self.precision)
            number = decimal.Decimal(repr(value) if isinstance(value, float) else value)
            scaled = abs(int(number.scaleb(self.scale, _EXACT).to_integral_value(
                rounding=decimal.ROUND_HALF_UP, context=_EXACT)))
            return bytes([size, 0 if number < 0 else 1]) + scaled.to_bytes(size - 1, "little")
        if k == "uniqueidentifier":
            return b"\x10" + value.bytes_le
        if self._as_text(writer):
            raw = None if value is None else self._date_text(value).encode("utf-16-le")
        elif k == "date":
            return b"\x03" + (value - _DATE0).days.to_bytes(3, "little")
        elif k in ("time", "datetime2"):
            size = _time_size(self.scale)
            out = _time_ticks(value, self.scale).to_bytes(size, "little")
            if k == "datetime2":
                out += (value.date() - _DATE0).days.to_bytes(3, "little")
            return bytes([len(out)]) + out
        elif value is None:
            raw = None
        elif k == "nvarchar":
            raw = str(value).encode("utf-16-le")
        elif k == "varchar":
            raw = str(value).encode("cp1252", "replace")
        else:
            raw = bytes(value)
        if self._plp(writer):
            if raw is None:
                return b"\xFF" * 8
            out = struct.pack("<Q", len(raw))
            if raw:
                out += struct.pack("<I", len(raw)) + raw
            return out + struct.pack("<I", 0)
        if raw is None:
            return b"\xFF\xFF"
        raw = raw[:8000]  # no long values before TDS 7.2
        return struct.pack("<H", len(raw)) + raw


# ---------------------------------------------------------------- RPC requests

PROC_NAMES = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare",
              4: "sp_cursorexecute", 5: "sp_cursorprepexec", 6: "sp_cursorunprepare",
              7: "sp_cursorfetch", 8: "sp_cursoroption", 9: "sp_cursorclose",
              10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec",
              14: "sp_prepexecrpc", 15: "sp_unprepare"}

_FIXED = {0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x7F: 8, 0x3A: 4, 0x3B: 4, 0x3C: 8,
          0x3D: 8, 0x3E: 8, 0x7A: 4, 0x1F: 0}


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def more(self):
        return self.pos < len(self.data)

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ProtocolError("request ends early")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def b_varchar(self):
        return self.take(2 * self.u8()).decode("utf-16-le")


def _int_le(raw, signed=True):
    return int.from_bytes(raw, "little", signed=signed)


def _datetime_from(days, ticks):
    return datetime.datetime(1900, 1, 1) + datetime.timedelta(days=days, seconds=ticks / 300)


def _plp(r):
    total = struct.unpack("<Q", r.take(8))[0]
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    out = bytearray()
    while True:
        n = r.u32()
        if n == 0:
            return bytes(out)
        out += r.take(n)


def _decode_fixed(t, raw):
    if t in (0x30,):
        return raw[0]
    if t == 0x32:
        return bool(raw[0])
    if t in (0x34, 0x38, 0x7F):
        return _int_le(raw)
    if t == 0x3B:
        return struct.unpack("<f", raw)[0]
    if t == 0x3E:
        return struct.unpack("<d", raw)[0]
    if t == 0x3D:
        days, ticks = struct.unpack("<iI", raw)
        return _datetime_from(days, ticks)
    if t == 0x3A:
        days, minutes = struct.unpack("<HH", raw)
        return datetime.datetime(1900, 1, 1) + datetime.timedelta(days=days, minutes=minutes)
    if t == 0x3C:
        hi, lo = struct.unpack("<iI", raw)
        return decimal.Decimal((hi << 32) | lo).scaleb(-4, _EXACT)
    if t == 0x7A:
        return decimal.Decimal(_int_le(raw)).scaleb(-4, _EXACT)
    return None


def read_param(r, version):
    """Reads one RPC parameter: (name, is_output, value)."""
    name = r.b_varchar()
    status = r.u8()
    t = r.u8()
    value = None
    if t in _FIXED:
        value = _decode_fixed(t, r.take(_FIXED[t])) if _FIXED[t] else None
    elif t in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        r.u8()  # max length
        n = r.u8()
        raw = r.take(n)
        if n == 0:
            value = None
        elif t == 0x26:
            value = _int_le(raw)
        elif t == 0x68:
            value = bool(raw[0])
        elif t == 0x6D:
            value = struct.unpack("<d" if n == 8 else "<f", raw)[0]
        elif t == 0x6E:
            value = _decode_fixed(0x3C if n == 8 else 0x7A, raw)
        elif t == 0x6F:
            value = _decode_fixed(0x3D if n == 8 else 0x3A, raw)
        else:
            value = str(uuid_from_bytes(raw)).upper()
    elif t in (0x6A, 0x6C):
        r.u8()
        r.u8()  # precision
        scale = r.u8()
        n = r.u8()
        if n:
            raw = r.take(n)
            number = _int_le(raw[1:], signed=False) * (1 if raw[0] else -1)
            value = number if scale == 0 else decimal.Decimal(number).scaleb(-scale, _EXACT)
    elif t == 0x28:  # date
        n = r.u8()
        if n:
            value = datetime.datetime(1, 1, 1) + datetime.timedelta(days=_int_le(r.take(3), False))
    elif t in (0x29, 0x2A, 0x2B):  # time, datetime2, datetimeoffset
        scale = r.u8()
        n = r.u8()
        if n:
            raw = r.take(n)
            tlen = 3 if scale <= 2 else 4 if scale <= 4 else 5
            secs = _int_le(raw[:tlen], False) / (10 ** scale)
            if t == 0x29:
                value = (datetime.datetime(1900, 1, 1) + datetime.timedelta(seconds=secs)).time()
            else:
                days = _int_le(raw[tlen:tlen + 3], False)
                value = datetime.datetime(1, 1, 1) + datetime.timedelta(days=days, seconds=secs)
    elif t in (0xA5, 0xA7, 0xAD, 0xAF, 0xE7, 0xEF):
        maxlen = r.u16()
        if t in (0xA7, 0xAF, 0xE7, 0xEF) and version >= TDS71:
            r.take(5)
        if maxlen == 0xFFFF:
            raw = _plp(r)
        else:
            n = r.u16()
            raw = None if n == 0xFFFF else r.take(n)
        if raw is not None:
            if t in (0xE7, 0xEF):
                value = raw.decode("utf-16-le")
            elif t in (0xA7, 0xAF):
                value = raw.decode("cp1252", "replace")
            else:
                value = raw
    elif t in (0x22, 0x23, 0x63):
        r.u32()
        if t != 0x22 and version >= TDS71:
            r.take(5)
        n = r.u32()
        raw = None if n == 0xFFFFFFFF else r.take(n)
        if raw is not None:
            value = raw.decode("utf-16-le") if t == 0x63 else \
                raw.decode("cp1252", "replace") if t == 0x23 else raw
    else:
        raise ProtocolError("parameter type 0x%02x is not supported" % t)
    return name, bool(status & 0x01), value


def uuid_from_bytes(raw):
    import uuid
    return uuid.UUID(bytes_le=bytes(raw))


def parse_rpc(data, version):
    """Reads an RPC request (after ALL_HEADERS): (procedure name, params)."""
    r = Reader(data)
    n = r.u16()
    if n == 0xFFFF:
        proc_id = r.u16()
        name = PROC_NAMES.get(proc_id, "proc#%d" % proc_id)
    else:
        name = r.take(2 * n).decode("utf-16-le")
    r.u16()  # option flags
    params = []
    while r.more():
        if r.data[r.pos] in (0x80, 0xFF, 0xFE):
            break  # a further RPC in the same request is not supported
        params.append(read_param(r, version))
    return name, params


def return_value(writer, ordinal, name, value):
    """RETURNVALUE token for an integer output parameter."""
    body = struct.pack("<H", ordinal) + b_varchar(name) + b"\x01"
    body += struct.pack("<I", 0) if writer.tds72 else struct.pack("<H", 0)
    body += struct.pack("<H", 0x0001) + b"\x26\x04"
    body += b"\x00" if value is None else b"\x04" + struct.pack("<i", value)
    writer.buf += b"\xAC" + body
