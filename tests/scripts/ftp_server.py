#!/usr/bin/python3
"""A small FTP server for the tests, on 127.0.0.1.

Serves one folder for one user, plain or with TLS (explicit: AUTH TLS required before
log-in; implicit: TLS from the first byte). Prints "PORT <n>" once it listens, logs what
the client did to a file (connections, commands, files received) and ends when its
standard input closes, so a test that dies takes its server with it.
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

WRITE_PERMS = set("adfmwMT")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--tls", choices=["none", "explicit", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--log", required=True)
    # The user's rights, as pyftpdlib spells them ("elradwMT": may store, not rename).
    p.add_argument("--perm", default="elradfmwMT")
    # While this file exists, every write is refused ("550 Not enough privileges.").
    p.add_argument("--deny-writes-flag", required=True)
    # Answers a wrong password with a reply that repeats it, as careless servers do.
    p.add_argument("--echo-password", action="store_true")
    # ... in capitals, as servers that fold letter case do.
    p.add_argument("--echo-upper", action="store_true")
    # Faults switched on while a file of this name exists in the flags folder:
    #   no-rename-over  RNTO onto an existing file is refused, as Windows servers do
    #   drop-after      holds a byte count: past it, the connection of an upload is cut
    #   one-connection  a second connection at once is refused with 421
    #   short-store     a received file keeps only its first half, as when a server
    #                   takes a cut connection for the end of the file
    #   refuse-rename-to  holds a file name: a rename onto it is refused ("550 ...")
    #   stor-421        every STOR is answered 421 and the connection closed
    p.add_argument("--flags", required=True)
    args = p.parse_args()

    log_lock = threading.Lock()

    def log(line):
        with log_lock, open(args.log, "a") as f:
            f.write(line + "\n")

    class Authorizer(DummyAuthorizer):
        def has_perm(self, username, perm, path=None):
            if perm in WRITE_PERMS and os.path.exists(args.deny_writes_flag):
                return False
            return super().has_perm(username, perm, path)

    def flag(name):
        path = os.path.join(args.flags, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read().strip() or "1"

    class FS(AbstractedFS):
        def rename(self, src, dst):
            if flag("no-rename-over") and os.path.exists(dst):
                raise OSError(17, "File exists")
            if flag("refuse-rename-to") == os.path.basename(dst):
                raise OSError(13, "Permission denied")
            super().rename(src, dst)
            # Logged before the reply goes out, so a client that has the reply finds it.
            log("STORED " + os.path.relpath(dst, args.root))

    class Dropping:
        def handle_read(self):
            super().handle_read()
            limit = flag("drop-after")
            if limit and self.tot_bytes_received >= int(limit):
                cmd = self.cmd_channel
                self.close()
                cmd.close()

        handle_read_event = handle_read  # the base class binds its own under this name

    authorizer = Authorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.perm)

    if args.tls == "none":
        class PlainDTPHandler(Dropping, DTPHandler):
            pass

        class PlainHandler(FTPHandler):
            dtp_handler = PlainDTPHandler

        base = PlainHandler
    else:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class TlsDTPHandler(Dropping, TLS_DTPHandler):
            # Keep reading while the data connection's handshake is under way.
            def readable(self):
                return (self._ssl_accepting or self._ssl_want_read
                        or super().readable())

        class TlsHandler(TLS_FTPHandler):
            dtp_handler = TlsDTPHandler
            certfile = args.cert
            keyfile = args.key
            tls_control_required = True
            tls_data_required = True

            def handle(self):
                if args.tls == "implicit":
                    self.secure_connection(self.ssl_context)
                super().handle()

        base = TlsHandler

    class Handler(base):
        auth_failed_timeout = 0

        def ftp_PASS(self, line):
            if args.echo_password and line != args.password:
                self.respond("530 Password %s is wrong." % (line.upper() if args.echo_upper else line))
                return
            super().ftp_PASS(line)

        def ftp_STOR(self, file, mode="w"):
            if flag("stor-421"):
                self.respond("421 Service not available, closing control connection.")
                self.close_when_done()
                return
            return super().ftp_STOR(file, mode)

        open_connections = 0

        def on_connect(self):
            log("CONNECT")
            Handler.open_connections += 1
            self.counted = True
            # one-connection: a user may hold one connection at a time, as many hosts allow.
            if flag("one-connection") and Handler.open_connections > 1:
                log("REFUSED a second connection")
                self.respond("421 Too many connections from this user.")
                self.close_when_done()

        def on_disconnect(self):
            if getattr(self, "counted", False):
                self.counted = False
                Handler.open_connections -= 1

        def pre_process_command(self, line, cmd, arg):
            # The password itself is not logged, only that one came.
            log("CMD " + cmd + ("" if cmd == "PASS" or not arg else " " + arg))
            super().pre_process_command(line, cmd, arg)

        def on_file_received(self, file):
            if flag("short-store"):
                with open(file, "r+b") as f:
                    f.truncate(os.path.getsize(file) // 2)
            log("RECEIVED " + os.path.relpath(file, args.root))

    Handler.authorizer = authorizer
    Handler.abstracted_fs = FS
    Handler.banner = "test server ready."
    Handler.passive_ports = None

    server = FTPServer(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
