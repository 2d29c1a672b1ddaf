"""A mail sink on 127.0.0.1 for the crash report tests.

Usage: smtp_sink.py FOLDER ACCOUNT PASSWORD
Prints the port it listens on, then keeps every mail it is given as FOLDER/mail-N.eml (the
login it was given in FOLDER/mail-N.login). Logins other than ACCOUNT/PASSWORD are refused.
Stops when standard input closes, or after two minutes.
"""
import os
import socket
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Keep:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".login", "w") as f:
            f.write("%s\n%s\n" % (session.authenticated, ",".join(envelope.rcpt_tos)))
        return "250 OK"


def main():
    folder, account, password = sys.argv[1:4]

    def check(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login.decode() == account and data.password.decode() == password
        return AuthResult(success=ok, handled=False)

    # The controller cannot listen on port 0: a free port is taken from the system first.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Keep(folder), hostname="127.0.0.1", port=port, authenticator=check,
                            auth_require_tls=False, auth_required=True)
    controller.start()
    print(port, flush=True)
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(120)
    controller.stop()


main()
