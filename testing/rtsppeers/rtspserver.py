#!/usr/bin/python3
"""RTSP server for tests: GStreamer's gst-rtsp-server on 127.0.0.1.

Serves one clip (a Matroska file with H.264) at /live, each client from the
start, over the chosen lower transports, optionally behind Basic or Digest
authorisation, with a short session timeout. Sessions that were not kept alive
are expired by the server's own session cleanup, run every half second (the
server allows --grace seconds, 5 unless given, beyond the timeout before a
session counts as expired).
Prints "PORT <n>" once it
listens and quits by itself after --lifetime seconds. Every request is logged
as "REQ <method> <uri> <authorization scheme>" (keep-alive GET_PARAMETER
requests excepted: the server does not report them) and every response as
"RSP <status> <CSeq>".
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clip", required=True)
    ap.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--protocols", choices=["tcp", "udp", "both"], default="both")
    ap.add_argument("--timeout", type=int, default=60, help="session timeout in seconds")
    ap.add_argument("--grace", type=int, default=5,
                    help="seconds past the timeout before a session expires")
    ap.add_argument("--lifetime", type=float, default=60)
    a = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( filesrc location=\"%s\" ! matroskademux ! h264parse config-interval=-1 "
        "! rtph264pay name=pay0 pt=96 config-interval=-1 mtu=1400 )" % a.clip)
    factory.set_shared(False)
    protocols = {
        "tcp": GstRtsp.RTSPLowerTrans.TCP,
        "udp": GstRtsp.RTSPLowerTrans.UDP,
        "both": GstRtsp.RTSPLowerTrans.TCP | GstRtsp.RTSPLowerTrans.UDP,
    }[a.protocols]
    factory.set_protocols(protocols)

    if a.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if a.auth == "basic":
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(a.user, a.password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        else:
            auth.add_digest(a.user, a.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        server.set_auth(auth)
        factory.add_role_from_structure(Gst.Structure.from_string(
            "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])

    server.get_mount_points().add_factory("/live", factory)

    def on_request(client, ctx, method):
        auth = ""
        res, value = ctx.request.get_header(GstRtsp.RTSPHeaderField.AUTHORIZATION, 0)
        if res == GstRtsp.RTSPResult.OK and value:
            auth = value.split(" ", 1)[0]
        print("REQ %s %s %s" % (method, ctx.uri.get_request_uri() if ctx.uri else "-", auth),
              flush=True)

    def on_send(client, session, message):
        if message.get_type() == GstRtsp.RTSPMsgType.RESPONSE:
            code = message.parse_response()[1]
            res, cseq = message.get_header(GstRtsp.RTSPHeaderField.CSEQ, 0)
            print("RSP %d %s" % (int(code), cseq if res == GstRtsp.RTSPResult.OK else "-"),
                  flush=True)

    def on_client(server, client):
        client.connect("send-message", on_send)
        client.connect("new-session", lambda c, s: (s.set_timeout(a.timeout),
                                                    s.set_property("extra-timeout", a.grace)))
        for method in ["options", "describe", "setup", "play", "teardown",
                       "get-parameter"]:
            client.connect("pre-%s-request" % method,
                           lambda c, ctx, m=method.upper(): on_request(c, ctx, m)
                           or GstRtsp.RTSPStatusCode.OK)

    server.connect("client-connected", on_client)
    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("attach failed", file=sys.stderr)
        return 1
    print("PORT %d" % server.get_bound_port(), flush=True)
    pool = server.get_session_pool()

    def cleanup():
        removed = pool.cleanup()
        if removed:
            print("EXPIRED %d" % removed, flush=True)
        return True

    GLib.timeout_add(500, cleanup)
    GLib.timeout_add(int(a.lifetime * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
