#!/usr/bin/python3
"""A small FUSE file system whose files fail the way a broken mount does.

    faultyfs.py MOUNTPOINT [NAME...]

Files at its root (only the NAMEs given, when some are):
  good.bin    64 KiB that read as they should
  broken.bin  1 MiB whose reads past the first 64 KiB fail with EIO (a disk or a
              network share that went away half-way)
  hangs.bin   1 MiB whose reads past the first 64 KiB never return until the file
              system is unmounted (a hung network mount)
It prints "ready" on stdout once mounted, and runs in the foreground until unmounted.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

KIB = 1024
SIZES = {'/good.bin': 64 * KIB, '/broken.bin': 1024 * KIB, '/hangs.bin': 1024 * KIB}
MTIME = 1_600_000_000
stopping = threading.Event()


class Faulty(Operations):
    def getattr(self, path, fh=None):
        if path == '/':
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_mtime=MTIME,
                        st_ctime=MTIME, st_atime=MTIME)
        if path in SIZES:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=SIZES[path],
                        st_mtime=MTIME, st_ctime=MTIME, st_atime=MTIME)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return ['.', '..'] + [name[1:] for name in SIZES]

    def read(self, path, size, offset, fh):
        if path not in SIZES:
            raise FuseOSError(errno.ENOENT)
        end = min(offset + size, SIZES[path])
        if end > 64 * KIB and path != '/good.bin':
            if path == '/broken.bin':
                raise FuseOSError(errno.EIO)
            stopping.wait()
            raise FuseOSError(errno.EIO)
        return b'f' * max(0, end - offset)

    def init(self, path):
        print('ready', flush=True)

    def destroy(self, path):
        stopping.set()


if __name__ == '__main__':
    if len(sys.argv) > 2:
        SIZES = {'/' + name: SIZES['/' + name] for name in sys.argv[2:]}
    # direct_io: every read reaches us (no page cache hides a failure); nothreads off, so
    # a hung read does not stop the unmount.
    FUSE(Faulty(), sys.argv[1], foreground=True, direct_io=True, nothreads=False)
