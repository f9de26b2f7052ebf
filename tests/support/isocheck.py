#!/usr/bin/python3
"""Reads an ISO image with independent readers and compares it with what it must hold.

Usage: isocheck.py IMAGE MANIFEST
MANIFEST is a JSON object: {"dirs": [joliet paths], "files": {joliet path: source file}},
and, where Rock Ridge shows other names than Joliet, "rr_dirs" and "rr_files" in the same
form, and "rr_links" {rock ridge path: link text} for links kept as links; "udf": true
when the image must carry UDF, with "udf_dirs" and "udf_files" where its view differs
from Rock Ridge's (links to files show as the files). Windows' view (pycdlib's Joliet
tree, 7z) must show exactly the Joliet entries, the Linux view (pycdlib's Rock Ridge
tree, bsdtar, xorriso) exactly the Rock Ridge ones, the UDF view (pycdlib's UDF tree,
7z's UDF reader) exactly the UDF ones, with udfinfo finding the descriptors sound; all
with the sources' bytes. An image without "udf" must have no UDF. Prints one line per
problem; exit 1 if there is any.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import pycdlib

BIG = 64 * 1024 * 1024  # bigger files are streamed and hashed instead of extracted


def digest_file(path):
    h = hashlib.md5()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            h.update(block)
    return h.hexdigest()


def digest_stream(cmd):
    h = hashlib.md5()
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
        for block in iter(lambda: p.stdout.read(1 << 20), b''):
            h.update(block)
    return h.hexdigest()


def tree_of(root):
    dirs, files = set(), {}
    for here, dnames, fnames in os.walk(root):
        rel = os.path.relpath(here, root)
        rel = '' if rel == '.' else '/' + rel
        for d in dnames:
            dirs.add(rel + '/' + d)
        for f in fnames:
            files[rel + '/' + f] = os.path.join(here, f)
    return dirs, files


def compare(reader, dirs, files, want_dirs, want_files, problems, extracted_big=None):
    if dirs != want_dirs:
        problems.append(f'{reader}: directories differ: missing {sorted(want_dirs - dirs)[:5]}, extra {sorted(dirs - want_dirs)[:5]}')
    small = {p for p, s in want_files.items() if os.path.getsize(s) <= BIG}
    got = set(files) | (extracted_big or set())
    if got != set(want_files):
        problems.append(f'{reader}: files differ: missing {sorted(set(want_files) - got)[:5]}, extra {sorted(got - set(want_files))[:5]}')
    for p in small & set(files):
        if digest_file(files[p]) != digest_file(want_files[p]):
            problems.append(f'{reader}: content of {p} differs')


def pycdlib_tree(iso, view):
    """Folders and files of one of pycdlib's views ('rr_path', 'udf_path', ...) and the
    number of entries of each folder."""
    dirs, files, counts = set(), set(), []
    for here, dnames, fnames in iso.walk(**{view: '/'}):
        base = '' if here == '/' else here
        dirs.update(base + '/' + d for d in dnames)
        files.update(base + '/' + f for f in fnames)
        counts.append(len(dnames) + len(fnames))
    return dirs, files, counts


def compare_pycdlib(iso, view, label, dirs, files, want_dirs, want_files, problems):
    if dirs != want_dirs:
        problems.append(f'{label}: directories differ: missing {sorted(want_dirs - dirs)[:5]}, extra {sorted(dirs - want_dirs)[:5]}')
    if files != set(want_files):
        problems.append(f'{label}: files differ: missing {sorted(set(want_files) - files)[:5]}, extra {sorted(files - set(want_files))[:5]}')
    for p in files & set(want_files):
        if os.path.getsize(want_files[p]) > BIG:
            continue
        with tempfile.TemporaryFile() as out:
            iso.get_file_from_iso_fp(out, **{view: p})
            out.seek(0)
            with open(want_files[p], 'rb') as src:
                if out.read() != src.read():
                    problems.append(f'{label}: content of {p} differs')


def check_pycdlib_rr(iso, want_dirs, want_files, want_links, problems):
    if not iso.has_rock_ridge():
        problems.append('pycdlib: no Rock Ridge')
        return
    dirs, files, _ = pycdlib_tree(iso, 'rr_path')
    for p, text in want_links.items():
        record = iso.get_record(rr_path=p)
        if not record.rock_ridge or not record.rock_ridge.is_symlink():
            problems.append(f'pycdlib (Rock Ridge): {p} is no link')
        elif record.rock_ridge.symlink_path().decode('utf-8', 'replace') != text:
            problems.append(f'pycdlib (Rock Ridge): {p} links to {record.rock_ridge.symlink_path()!r}')
        files.discard(p)
        dirs.discard(p)
    compare_pycdlib(iso, 'rr_path', 'pycdlib (Rock Ridge)', dirs, files, want_dirs, want_files, problems)


def check_pycdlib_udf(iso, want_dirs, want_files, problems):
    if want_dirs is None:
        if iso.has_udf():
            problems.append('pycdlib: UDF where none was asked for')
        return
    if not iso.has_udf():
        problems.append('pycdlib: no UDF')
        return
    dirs, files, _ = pycdlib_tree(iso, 'udf_path')
    compare_pycdlib(iso, 'udf_path', 'pycdlib (UDF)', dirs, files, want_dirs, want_files, problems)


def check_udfinfo(image, problems):
    result = subprocess.run(['udfinfo', image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    report = result.stdout.decode(errors='replace')
    if result.returncode != 0 or result.stderr.strip():
        problems.append(f'udfinfo: exit {result.returncode}: {result.stderr.decode(errors="replace")[-300:]}')
    elif 'integrity=closed' not in report or 'udfrev=2.01' not in report:
        problems.append(f'udfinfo: {report[-300:]}')


def check_pycdlib(image, want_dirs, want_files, rr_dirs, rr_files, rr_links, udf_dirs, udf_files, problems):
    iso = pycdlib.PyCdlib()
    iso.open(image)
    check_pycdlib_rr(iso, rr_dirs, rr_files, rr_links, problems)
    check_pycdlib_udf(iso, udf_dirs, udf_files, problems)
    if not iso.has_joliet():
        problems.append('pycdlib: no Joliet tree')
    dirs, files, joliet_counts = pycdlib_tree(iso, 'joliet_path')
    _, _, iso_counts = pycdlib_tree(iso, 'iso_path')
    if not rr_links and sorted(joliet_counts) != sorted(iso_counts):
        problems.append('pycdlib: the ISO 9660 and Joliet trees hold different entries')
    compare_pycdlib(iso, 'joliet_path', 'pycdlib', dirs, files, want_dirs, want_files, problems)
    iso.close()


def main():
    image, manifest = sys.argv[1], json.load(open(sys.argv[2], encoding='utf-8'))
    want_dirs = set(manifest['dirs'])
    want_files = manifest['files']
    rr_dirs = set(manifest.get('rr_dirs', manifest['dirs']))
    rr_files = manifest.get('rr_files', want_files)
    rr_links = manifest.get('rr_links', {})
    udf = manifest.get('udf', False)
    udf_dirs = set(manifest.get('udf_dirs', rr_dirs)) if udf else None
    udf_files = manifest.get('udf_files', rr_files) if udf else None
    big = {p for p, s in want_files.items() if os.path.getsize(s) > BIG}
    problems = []
    check_pycdlib(image, want_dirs, want_files, rr_dirs, rr_files, rr_links, udf_dirs, udf_files, problems)
    if udf:
        check_udfinfo(image, problems)
    # Which tree each reader shows: 7z takes Joliet (and UDF when told), bsdtar and
    # xorriso Rock Ridge.
    views = {'7z': (want_dirs, want_files), 'bsdtar': (rr_dirs, rr_files), 'xorriso': (rr_dirs, rr_files)}
    if udf:
        views['7z-udf'] = (udf_dirs, udf_files)
    udf_big = {p for p, s in (udf_files or {}).items() if os.path.getsize(s) > BIG}

    extractors = {
        '7z': lambda d: ['7z', 'x', '-tiso', '-y', '-o' + d, image] + [f'-x!{p[1:]}' for p in big],
        '7z-udf': lambda d: ['7z', 'x', '-tudf', '-y', '-o' + d, image] + [f'-x!{p[1:]}' for p in udf_big],
        'bsdtar': lambda d: ['bsdtar', '-xf', image, '-C', d] + [f'--exclude={p[1:]}' for p in big],
        'xorriso': lambda d: ['xorriso', '-osirrox', 'on', '-indev', image, '-extract', '/', d],
    }
    streams = {
        '7z': lambda p: ['7z', 'x', '-tiso', '-so', image, p[1:]],
        '7z-udf': lambda p: ['7z', 'x', '-tudf', '-so', image, p[1:]],
        'bsdtar': lambda p: ['bsdtar', '-xOf', image, p[1:]],
        'xorriso': None,
    }
    for reader, command in extractors.items():
        if reader not in views:
            continue
        mine = udf_big if reader == '7z-udf' else big
        if big and reader == 'xorriso':
            continue  # xorriso cannot leave a file out; the two others stream it
        with tempfile.TemporaryDirectory() as out:
            result = subprocess.run(command(out), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if result.returncode != 0:
                problems.append(f'{reader}: exit {result.returncode}: {result.stderr.decode(errors="replace")[-300:]}')
                continue
            if reader in ('bsdtar', 'xorriso'):
                # Links come out as links: each with its text, and not counted as entries.
                for p, text in rr_links.items():
                    where = out + p
                    if not os.path.islink(where):
                        problems.append(f'{reader}: {p} is no link')
                    elif os.readlink(where) != text:
                        problems.append(f'{reader}: {p} links to {os.readlink(where)}')
                    else:
                        os.unlink(where)
            dirs, files = tree_of(out)
            compare(reader, dirs, files, views[reader][0], views[reader][1], problems, mine)
        if streams[reader]:
            for p in mine:
                if digest_stream(streams[reader](p)) != digest_file(views[reader][1][p]):
                    problems.append(f'{reader}: content of {p} differs')
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
