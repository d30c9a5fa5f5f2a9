#!/usr/bin/python3
"""A small SFTP server for the tests, on 127.0.0.1, that logs in by password.

Debian's sshd checks passwords through the system's accounts; this one (python3-paramiko)
takes one user and password on its command line and serves one folder as the login
directory. It makes a fresh RSA host key, prints "HOSTKEY <type> <base64>" and then
"PORT <n>" once it listens, and ends when its standard input closes.
"""
import argparse
import os
import socket
import sys
import threading

import paramiko


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    args = p.parse_args()
    root = os.path.realpath(args.root)

    def real(path):
        path = os.path.normpath("/" + path.lstrip("/"))
        return os.path.join(root, path.lstrip("/"))

    class Handle(paramiko.SFTPHandle):
        def stat(self):
            return paramiko.SFTPAttributes.from_stat(os.fstat(self.readfile.fileno()))

        def chattr(self, attr):
            return paramiko.SFTP_OK

    def errors(fn):
        def wrapped(*a):
            try:
                return fn(*a)
            except OSError as e:
                return paramiko.SFTPServer.convert_errno(e.errno)
        return wrapped

    class Sftp(paramiko.SFTPServerInterface):
        def canonicalize(self, path):
            return os.path.normpath("/" + path.lstrip("/"))

        @errors
        def list_folder(self, path):
            out = []
            for name in os.listdir(real(path)):
                attr = paramiko.SFTPAttributes.from_stat(os.stat(os.path.join(real(path), name)))
                attr.filename = name
                out.append(attr)
            return out

        @errors
        def stat(self, path):
            return paramiko.SFTPAttributes.from_stat(os.stat(real(path)))

        lstat = stat

        @errors
        def open(self, path, flags, attr):
            fd = os.open(real(path), flags | getattr(os, "O_BINARY", 0), 0o644)
            mode = "r+b" if flags & os.O_RDWR else "wb" if flags & os.O_WRONLY else "rb"
            if flags & os.O_APPEND:
                mode = "ab"
            f = os.fdopen(fd, mode)
            h = Handle(flags)
            h.filename = real(path)
            h.readfile = f
            h.writefile = f
            return h

        @errors
        def remove(self, path):
            os.remove(real(path))
            return paramiko.SFTP_OK

        @errors
        def rename(self, old, new):
            os.rename(real(old), real(new))
            return paramiko.SFTP_OK

        @errors
        def mkdir(self, path, attr):
            os.mkdir(real(path))
            return paramiko.SFTP_OK

        def chattr(self, path, attr):
            return paramiko.SFTP_OK

    class Server(paramiko.ServerInterface):
        def get_allowed_auths(self, username):
            return "password"

        def check_auth_password(self, username, password):
            ok = username == args.user and password == args.password
            return paramiko.AUTH_SUCCESSFUL if ok else paramiko.AUTH_FAILED

        def check_channel_request(self, kind, chanid):
            return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    host_key = paramiko.RSAKey.generate(2048)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("HOSTKEY %s %s" % (host_key.get_name(), host_key.get_base64()), flush=True)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    def serve(conn):
        t = paramiko.Transport(conn)
        t.add_server_key(host_key)
        t.set_subsystem_handler("sftp", paramiko.SFTPServer, Sftp)
        t.start_server(server=Server())

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
