#!/usr/bin/env python3
# A back end that takes every connection and never says a word, for looking at
# and timing the program against it.
#   silent_backend.py PORT SHIPPED_DEPLOYMENT OUT_DEPLOYMENT
# Writes OUT_DEPLOYMENT: the shipped deployment file with every service address
# pointing at http://127.0.0.1:PORT; then holds every connection until killed.
import json, re, socket, sys

port = int(sys.argv[1])
text = json.dumps(json.load(open(sys.argv[2])))
open(sys.argv[3], "w").write(re.sub(r"https://[a-z.\-]+\.invalid", "http://127.0.0.1:%d" % port, text))
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
