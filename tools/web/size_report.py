"""Prints what a phone downloads for the page, as it lies and gzip-compressed (as a server
sends it), and fails when the compressed total is over the budget."""
import gzip
import os
import sys

BUDGET_MB = 16  # compressed; a phone on a mobile network waits about a minute at 2 Mbit/s
FILES = ["index.html", "page.js", "standin_host.js", "steelcity.js", "steelcity.wasm", "steelcity.data"]

folder = sys.argv[1] if len(sys.argv) > 1 else "build-web"
raw = packed = 0
for name in FILES:
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    z = len(gzip.compress(data, 6))
    raw += len(data)
    packed += z
    print(f"web size: {name:18} {len(data) / 1e6:7.2f} MB, {z / 1e6:6.2f} MB compressed")
print(f"web size: total {raw / 1e6:.2f} MB, {packed / 1e6:.2f} MB compressed (budget {BUDGET_MB} MB)")
if packed > BUDGET_MB * 1e6:
    sys.exit(f"web size: over the budget of {BUDGET_MB} MB compressed")
