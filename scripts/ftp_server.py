#!/usr/bin/python3
"""The FTP server of the integration tests: pyftpdlib on 127.0.0.1 with what the provider's
server adds to plain FTP.

- SITE QUOTA answers in the provider's one-line form
  "200 used-KB:total-KB:0:files-used:file-limit:0", the used size and file count counted
  under the user's folder.
- NLST of a mask in the last path part ("kroft/kt*.swf") is expanded and answered with the
  path as given ("kroft/kt1.swf"); a mask that matches nothing gives an empty listing.

Started by scripts/ftp-servers.sh, which passes everything on the command line but the
password, which comes in the environment variable QUILLBANK_FTP_PASSWORD (a command line is
visible to every user). Once it listens, the chosen port is written to --port-file.
"""

import argparse
import fnmatch
import glob
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

# pyftpdlib tries a CWD by changing the process's working folder and going back; with a
# thread per session that folder is shared by all sessions.
_cwd_lock = threading.Lock()


class QuillbankHandler(FTPHandler):
    proto_cmds = dict(FTPHandler.proto_cmds)
    proto_cmds["SITE QUOTA"] = dict(
        perm=None, auth=True, arg=None,
        help="Syntax: SITE QUOTA (used and total space, used and allowed files).")

    total_kb = 1048576
    file_limit = 100000
    # A client killed in the middle of a download leaves a data channel with a closed file;
    # pyftpdlib's sendfile check then raises while it logs the close, and its error handler
    # runs again and again (writing gigabytes of log). Plain sends avoid that check.
    use_sendfile = False

    def pre_process_command(self, line, cmd, arg):
        # NLST needs the argument as the client wrote it to answer a mask in that form.
        if cmd == "NLST":
            self._nlst_arg = arg
        return super().pre_process_command(line, cmd, arg)

    def ftp_CWD(self, path):
        # One session at a time, always from and back to "/": a session that came back to a
        # folder another session had entered, and that a client then removed, would
        # otherwise break every later CWD of every session.
        with _cwd_lock:
            os.chdir("/")
            try:
                return super().ftp_CWD(path)
            finally:
                os.chdir("/")

    def ftp_SITE_QUOTA(self, line):
        root = self.fs.root
        used_bytes = 0
        files = 0
        for folder, _dirs, names in os.walk(root):
            for name in names:
                try:
                    used_bytes += os.lstat(os.path.join(folder, name)).st_size
                    files += 1
                except OSError:
                    pass
        used_kb = (used_bytes + 1023) // 1024
        self.respond("200 %d:%d:0:%d:%d:0" % (used_kb, self.total_kb, files, self.file_limit))

    def ftp_NLST(self, path):
        given = getattr(self, "_nlst_arg", "") or ""
        mask = os.path.basename(path)
        if not glob.has_magic(mask):
            return super().ftp_NLST(path)
        folder = os.path.dirname(path)
        prefix = given[: given.rfind("/") + 1] if "/" in given else ""
        try:
            names = sorted(n for n in self.run_as_current_user(self.fs.listdir, folder)
                           if fnmatch.fnmatchcase(n, mask))
        except OSError as err:
            self.respond("550 %s." % os.strerror(err.errno or 0))
            return None
        data = "".join(prefix + n + "\r\n" for n in names)
        self.push_dtp_data(data.encode("utf8", self.unicode_errors), cmd="NLST")
        return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--passive-ports", default="61000-61099")
    parser.add_argument("--total-kb", type=int, default=1048576)
    parser.add_argument("--file-limit", type=int, default=100000)
    args = parser.parse_args()
    password = os.environ.get("QUILLBANK_FTP_PASSWORD", "")
    if not password:
        parser.error("QUILLBANK_FTP_PASSWORD is not set")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elradfmwMT")
    QuillbankHandler.authorizer = authorizer
    first, last = (int(p) for p in args.passive_ports.split("-"))
    QuillbankHandler.passive_ports = list(range(first, last + 1))
    QuillbankHandler.total_kb = args.total_kb
    QuillbankHandler.file_limit = args.file_limit
    QuillbankHandler.banner = "Quillbank test server ready."
    # A wrong password is answered at once (pyftpdlib waits 3 s by default, longer than the
    # shortened time-outs of the tests).
    QuillbankHandler.auth_failed_timeout = 0

    # One thread per session: the tests run many sessions at once, and the single-threaded
    # server lets a busy session hold up the others for seconds.
    server = ThreadedFTPServer(("127.0.0.1", args.port), QuillbankHandler)
    server.max_cons = 256
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".new"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
