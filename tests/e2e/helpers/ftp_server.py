"""An FTP server on 127.0.0.1 for the update check tests.

Usage: ftp_server.py FOLDER ACCOUNT PASSWORD [--no-passive]
Prints the port it listens on and serves FOLDER to ACCOUNT. With --no-passive it refuses
PASV and EPSV, so only an active-mode listing works. Stops when standard input closes, or
after two minutes.
"""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class NoPassive(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("502 Passive mode refused here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode refused here.")


def main():
    folder, account, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(account, password, folder, perm="elr")
    handler = NoPassive if "--no-passive" in sys.argv[4:] else FTPHandler
    handler.authorizer = authorizer
    handler.banner = "test server"
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True).start()
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(120)
    server.close_all()


main()
