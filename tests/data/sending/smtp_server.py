"""A loopback SMTP server for the sending tests, and a reader of what it got.

serve: python3 smtp_server.py serve DIR [--starttls CERT KEY] [--implicit CERT KEY]
       [--auth USER PASS]
  Starts aiosmtpd on 127.0.0.1, prints the port, and writes every message it
  accepts to DIR as NNN.eml with NNN.json holding the envelope. Ends when its
  standard input closes.
inspect: python3 smtp_server.py inspect FILE
  Reads one message with Python's email package and prints what it holds as JSON.
"""
import asyncio
import base64
import email
import email.header
import email.policy
import hashlib
import json
import os
import socket
import ssl
import sys


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword

    folder = args[0]
    options = args[1:]
    count = [0]

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.startswith("refused"):
                return "550 refused here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            base = os.path.join(folder, "%03d" % count[0])
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            with open(base + ".json", "w") as f:
                json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                           "tls": server.transport.get_extra_info("ssl_object") is not None}, f)
            return "250 OK"

    kwargs = {}
    ssl_context = None
    user = password = None
    i = 0
    while i < len(options):
        if options[i] in ("--starttls", "--implicit"):
            ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            ctx.load_cert_chain(options[i + 1], options[i + 2])
            if options[i] == "--starttls":
                kwargs["tls_context"] = ctx
                kwargs["require_starttls"] = True
            else:
                ssl_context = ctx
            i += 3
        elif options[i] == "--auth":
            user, password = options[i + 1].encode(), options[i + 2].encode()
            i += 3
        else:
            raise SystemExit("unknown option " + options[i])

    if user is not None:
        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = isinstance(auth_data, LoginPassword) and \
                auth_data.login == user and auth_data.password == password
            return AuthResult(success=ok, handled=False)
        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = False

    port = free_port()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                            ssl_context=ssl_context, server_hostname="localhost",
                            **kwargs)
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


def text_of(part):
    payload = part.get_payload(decode=True) or b""
    return payload.decode(part.get_content_charset() or "ascii", errors="replace")


def inspect(path):
    with open(path, "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)

    def decoded(value):
        if value is None:
            return None
        return str(email.header.make_header(email.header.decode_header(value)))

    out = {
        "from": decoded(msg["From"]),
        "to": decoded(msg["To"]),
        "subject": decoded(msg["Subject"]),
        "rawSubject": msg["Subject"],
        "rawFrom": msg["From"],
        "contentType": msg.get_content_type(),
        "crlfOnly": b"\n" not in raw.replace(b"\r\n", b""),
        "parts": [],
    }
    parts = msg.get_payload() if msg.is_multipart() else [msg]
    for part in parts:
        info = {
            "contentType": part.get_content_type(),
            "charset": part.get_content_charset(),
            "encoding": part["Content-Transfer-Encoding"],
        }
        if part.get_content_maintype() == "text":
            info["text"] = text_of(part)
        else:
            info["filename"] = decoded(part.get_filename())
            info["rawFilename"] = part.get_param("filename", header="Content-Disposition")
            info["sha256"] = hashlib.sha256(part.get_payload(decode=True)).hexdigest()
        out["parts"].append(info)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2:])
    else:
        inspect(sys.argv[2])
