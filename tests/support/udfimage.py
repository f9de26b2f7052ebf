#!/usr/bin/env python3
"""Makes a small UDF image of a kind no tool at hand writes with files on it.

    udfimage.py vat OUT       UDF 2.01 as write-once discs keep it: the file set, folders
                              and file entries in a virtual partition whose allocation table
                              (a file entry of type 248, with bytes of its own after the
                              header) lies in the last sector and maps them out of order
    udfimage.py metadata OUT  UDF 2.50: folders and file entries in a metadata partition
                              whose file lies in two runs apart

Both hold "hello.txt" (6 bytes) and a folder "照片" (a name in 16-bit form) with
"a.jpg" (5000 bytes), all modified 2026-12-14 05:00:00 UTC; the data of the files lies in
the physical partition. The tags' checksums and locations are as readers check them.
"""
import struct
import sys

S = 2048
PART = 300          # the physical partition's first sector
SECTORS = 420


def tag(ident, loc, body_len=0):
    t = bytearray(struct.pack('<HHBBHHHI', ident, 2, 0, 0, 0, 0, body_len, loc))
    t[4] = sum(t[i] for i in range(16) if i != 4) & 0xff
    return t


def put_tag(buf, ident, loc):
    buf[0:16] = tag(ident, loc)


def dstring(text):
    try:
        return b'\x08' + text.encode('latin-1')
    except UnicodeEncodeError:
        return b'\x10' + text.encode('utf-16-be')


STAMP = struct.pack('<HHBBBBBBB', 0x1000, 2026, 12, 14, 5, 0, 0, 0, 0) + b'\0'  # 12 bytes


def file_entry(loc, ftype, length, ads, adtype):
    e = bytearray(S)
    e[16 + 11] = ftype
    struct.pack_into('<H', e, 16 + 18, adtype)
    struct.pack_into('<Q', e, 56, length)
    e[84:96] = STAMP
    struct.pack_into('<II', e, 168, 0, len(ads))
    e[176:176 + len(ads)] = ads
    put_tag(e, 261, loc)
    return e


def fid(loc, characteristics, name, icb_block, icb_ref):
    n = dstring(name) if name else b''
    b = bytearray(38) + n
    b[16:18] = struct.pack('<H', 1)
    b[18] = characteristics
    b[19] = len(n)
    struct.pack_into('<IIH', b, 20, S, icb_block, icb_ref)
    while len(b) % 4:
        b += b'\0'
    b[0:16] = tag(257, loc)
    return bytes(b)


def long_ad(length, block, ref):
    return struct.pack('<IIH6s', length, block, ref, b'')


def make(kind, out):
    img = bytearray(SECTORS * S)

    def sector(n):
        return memoryview(img)[n * S:(n + 1) * S]

    # Volume recognition and the anchor.
    for n, ident in ((16, b'BEA01'), (17, b'NSR03' if kind == 'metadata' else b'NSR02'), (18, b'TEA01')):
        sector(n)[0:7] = b'\0' + ident + b'\x01'
    anchor = bytearray(S)
    struct.pack_into('<IIII', anchor, 16, 4 * S, 32, 4 * S, 64)
    put_tag(anchor, 2, 256)
    sector(256)[:] = anchor

    # The partition: its data blocks from PART on.
    pd = bytearray(S)
    struct.pack_into('<H', pd, 22, 0)
    struct.pack_into('<II', pd, 188, PART, SECTORS - PART)
    put_tag(pd, 5, 32)
    sector(32)[:] = pd

    lv = bytearray(S)
    name = dstring('SYNTH')
    lv[84:84 + len(name)] = name
    lv[84 + 127] = len(name)
    struct.pack_into('<I', lv, 212, S)
    lv[440:446] = bytes([1, 6]) + struct.pack('<HH', 1, 0)      # map 0: the physical partition
    second = bytearray(64)
    second[0:2] = bytes([2, 64])
    ident = b'*UDF Virtual Partition' if kind == 'vat' else b'*UDF Metadata Partition'
    second[5:5 + len(ident)] = ident
    struct.pack_into('<HH', second, 36, 1, 0)                    # volume sequence, partition 0
    if kind == 'metadata':
        struct.pack_into('<III', second, 40, 10, 0xFFFFFFFF, 0xFFFFFFFF)  # its file's entry at block 10
    lv[446:446 + 64] = second
    struct.pack_into('<II', lv, 264, 70, 2)
    struct.pack_into('<IIH', lv, 248, S, 0, 1)                   # the file set: block 0 of map 1
    put_tag(lv, 6, 33)
    sector(33)[:] = lv
    term = bytearray(S)
    put_tag(term, 8, 34)
    sector(34)[:] = term

    # Logical blocks 0..4 of map 1 (file set, root, hello.txt, 照片, a.jpg), and where they
    # really lie in the physical partition.
    if kind == 'vat':
        physical = [7, 3, 9, 5, 11]
    else:
        physical = [20, 21, 30, 31, 32]                          # the metadata file: 20-21, 30-32

    def at(logical):
        return PART + physical[logical]

    fsd = bytearray(S)
    struct.pack_into('<IIH', fsd, 400, S, 1, 1)                  # root: block 1 of map 1
    put_tag(fsd, 256, 0)
    sector(at(0))[:] = fsd

    root_ids = fid(1, 0x0A, '', 1, 1) + fid(1, 0, 'hello.txt', 2, 1) + fid(1, 0x02, '照片', 3, 1)
    sector(at(1))[:] = file_entry(1, 4, len(root_ids), root_ids, 3)
    # hello.txt's data: physical block 40; a.jpg's: blocks 50-52.
    sector(PART + 40)[0:6] = b'hello\n'
    sector(at(2))[:] = file_entry(2, 5, 6, long_ad(6, 40, 0), 1)
    folder_ids = fid(3, 0x0A, '', 1, 1) + fid(3, 0, 'a.jpg', 4, 1)
    sector(at(3))[:] = file_entry(3, 4, len(folder_ids), folder_ids, 3)
    img[(PART + 50) * S:(PART + 50) * S + 5000] = b'a' * 5000
    sector(at(4))[:] = file_entry(4, 5, 5000, long_ad(5000, 50, 0), 1)

    if kind == 'vat':
        # The allocation table in the last sector: a 152-byte header with 8 bytes of
        # implementation use after it, then the physical block of each logical one.
        header = bytearray(160)
        struct.pack_into('<HH', header, 0, 160, 8)
        header[4:4 + len(name)] = name
        table = bytes(header) + b''.join(struct.pack('<I', p) for p in physical)
        last = SECTORS - 1
        sector(last)[:] = file_entry(last - PART, 248, len(table), table, 3)
    else:
        # The metadata file's entry, in two runs apart.
        runs = struct.pack('<II', 2 * S, 20) + struct.pack('<II', 3 * S, 30)
        sector(PART + 10)[:] = file_entry(10, 250, 5 * S, runs, 0)
    with open(out, 'wb') as f:
        f.write(img)


if __name__ == '__main__':
    make(sys.argv[1], sys.argv[2])
