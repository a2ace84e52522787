# Made the fixture GAMES.LZH once (no Debian package writes LZH archives):
# an archive as LHarc 1.x writes it, level-0 headers, the method -lh0-
# (stored), the EICAR test file as GAMES\DOOM.EXE and a README.TXT. The
# EICAR bytes are kept coded (each XOR 55h, as eicar_test_file.h keeps
# them), so that no scanner quarantines the source tree; the test decodes
# them and the header's CRC in a copy. Usage: make_lzh.py EICAR.COM OUT.LZH
import struct, sys

def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc

def member(name, data, dos_time=0x6000, dos_date=0x2A21):
    name = name.encode("ascii")
    body = (b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), dos_time, dos_date, 0x20, 0)
            + bytes([len(name)]) + name + struct.pack("<H", crc16(data)))
    return bytes([len(body), sum(body) & 0xFF]) + body + data

eicar = bytes(b ^ 0x55 for b in open(sys.argv[1], "rb").read())
with open(sys.argv[2], "wb") as out:
    out.write(member("GAMES\\DOOM.EXE", eicar) + member("README.TXT", b"read me\r\n") + b"\0")
