"""Remote procedure calls: the RPC request, the procedure it names
(tds_procedures) and the reply with the return status and the output
parameters."""

import struct

import tds_protocol as tds
from tds_common import log
from tds_procedures import Cancelled
from tsql import SqlError


class Rpc:
    """Mixed into the session: needs its spid, version, params, done_token,
    send, writer, write_error, _skip_all_headers and call_procedure."""

    def on_rpc(self, payload):
        data = self._skip_all_headers(payload)
        w = self.writer()
        dones = []
        outputs = []
        status = tds.DONE_FINAL
        self.done_token = 0xFF
        try:
            try:
                name, params = tds.parse_rpc(data, self.version)
            except (tds.ProtocolError, UnicodeDecodeError) as e:
                raise SqlError(8009, 1, 16, "tdsserver: cannot read the remote procedure "
                               "call: %s" % e)
            log("spid %d: rpc %s %r" % (self.spid, name, params))
            outputs = self.call_procedure(name, params, w, dones)
        except SqlError as e:
            self.write_error(w, e)
            status = tds.DONE_ERROR
        except Cancelled:
            w = self.writer()
            w.done(tds.DONE_ATTN)
            return self.send(w)
        finally:
            self.done_token = 0xFD
            self.params = None
        for pos in dones:
            old = struct.unpack_from("<H", w.buf, pos + 1)[0]
            struct.pack_into("<H", w.buf, pos + 1, old | tds.DONE_MORE)
        count = self.last_count(w, dones)
        if status == tds.DONE_FINAL:
            w.return_status(0)
            for ordinal, pname, value in outputs:
                tds.return_value(w, ordinal, pname, value)
        if count is not None:
            status |= tds.DONE_COUNT
        w.done(status, token=0xFE, count=count or 0)
        self.send(w)

    @staticmethod
    def last_count(w, dones):
        """The row count of the last DONE token that has one."""
        for pos in reversed(dones):
            status = struct.unpack_from("<H", w.buf, pos + 1)[0]
            if status & tds.DONE_COUNT:
                size = 8 if w.tds72 else 4
                return int.from_bytes(w.buf[pos + 5:pos + 5 + size], "little")
        return None
