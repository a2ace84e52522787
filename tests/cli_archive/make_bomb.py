# Makes a nested ZIP bomb for the tests: a file of 1 GiB of zeros, zipped,
# then five levels of 16 copies of the level below, each zipped again: 16^5
# GiB (a pebibyte) in some 30 kilobytes. Usage: make_bomb.py OUT.ZIP
import io, sys, zipfile, zlib
GIB = 1 << 30
def zip_of(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()
# The base: 1 GiB of zeros, streamed into the archive.
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    with z.open("0.bin", "w", force_zip64=True) as f:
        block = bytes(1 << 24)
        for _ in range(GIB // len(block)):
            f.write(block)
level = out.getvalue()
for depth in range(4):
    level = zip_of([("%x.zip" % i, level) for i in range(16)])
open(sys.argv[1], "wb").write(zip_of([("%x.zip" % i, level) for i in range(16)]))
