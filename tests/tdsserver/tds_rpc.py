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
            self.abort_request(w, e)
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
        if status == tds.DONE_FINAL:
            w.return_status(0)
            for output in outputs:
                tds.return_value(w, *output)
        # The row counts are those of the DONEINPROC tokens of the statements;
        # the closing DONEPROC carries none (as SQL Server sends it), so that
        # a client adding up the counts of a call counts every row once.
        w.done(status, token=0xFE)
        self.send(w)
