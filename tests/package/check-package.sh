#!/bin/sh
# The Debian package as a user gets it: made by CPack, unpacked into a scratch root
# (dpkg-deb -x), its menu entry and metainfo checked by the validators, its
# dependencies declared, and the installed program started offscreen from the desktop
# entry's Exec line; a second start with a file hands it to the running one and exits 0.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target package >/dev/null
deb=$(ls -t "$build"/velmora_*.deb | head -n 1)
[ -f "$deb" ] || fail "no package was made"
root=$(mktemp -d)
first=
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root/fs"

for f in usr/bin/velmora usr/share/applications/velmora.desktop \
         usr/share/metainfo/io.github.velmora.velmora.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/velmora.png usr/share/icons/hicolor/256x256/apps/velmora.png \
         usr/share/icons/hicolor/scalable/apps/velmora.svg usr/share/velmora/installed usr/share/doc/velmora/README.md \
         usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz usr/share/man/man1/velmora.1.gz \
         usr/share/man/zh_CN/man1/velmora.1.gz; do
    [ -e "$root/fs/$f" ] || fail "missing $f"
done
desktop-file-validate "$root/fs/usr/share/applications/velmora.desktop" || fail "desktop entry"
# Debian's own checks: no error, no warning.
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lintian_out"
tags=$(echo "$lintian_out" | grep -E '^[EW]: ' || true)
[ -z "$tags" ] || fail "lintian: $tags"
# The manual page renders, and the terminal's questions are answered without a display.
man -l "$root/fs/usr/share/man/man1/velmora.1.gz" 2>/dev/null | grep -q "velmora --help" || fail "manual page"
version=$(dpkg-deb -f "$deb" Version)
[ "$(DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= "$root/fs/usr/bin/velmora" --version)" = "velmora $version" ] \
    || fail "--version does not say $version"
VELMORA_LANG=en DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= "$root/fs/usr/bin/velmora" --help | grep -q "^Usage: velmora" \
    || fail "--help"
appstreamcli validate --no-net "$root/fs/usr/share/metainfo/io.github.velmora.velmora.metainfo.xml" >/dev/null \
    || fail "metainfo"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt5widgets5 libqrencode4 libmediainfo0v5 ffmpeg dvdauthor growisofs genisoimage fonts-wqy-microhei; do
    echo "$depends" | grep -q "$p" || fail "Depends lacks $p: $depends"
done

# The program as the menu starts it: the Exec line with %F standing for the files.
exec_line=$(sed -n 's/^Exec=//p' "$root/fs/usr/share/applications/velmora.desktop")
[ "$exec_line" = "velmora %F" ] || fail "Exec=$exec_line"
# A home, runtime and temporary folder of the test's own (the channel's socket lives in
# the temporary one), so that nothing of an earlier run is met.
export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="velmora.ui.debug=true" VELMORA_VIRTUAL_RECORDER=off
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PATH="$root/fs/usr/bin:$PATH"
ffmpeg -v error -f lavfi -i "sine=f=440:d=5" -ac 2 "$root/song.flac"
ffmpeg -v error -f lavfi -i "testsrc=d=2:s=320x240" "$root/clip.mp4"
velmora "$root/clip.mp4" >"$root/first.log" 2>&1 &
first=$!
# Up when it says its channel for later starts is open: in well under a second on an idle
# machine, longer right after a build has filled the disk cache on a small one.
for _ in $(seq 120); do
    grep -q "cannot take files" "$root/first.log" && fail "the first start opened no channel"
    grep -q "taking files from later starts" "$root/first.log" && break
    sleep 0.5
done
if ! grep -q "taking files from later starts" "$root/first.log"; then
    cat "$root/first.log" >&2
    # Where it is stuck, for whoever reads this.
    grep -E '^(State|Threads)' "/proc/$first/status" >&2 2>/dev/null || echo "the first start has exited" >&2
    cat "/proc/$first/wchan" >&2 2>/dev/null && echo >&2
    fail "the first start did not come up"
fi
kill -0 "$first" 2>/dev/null || { cat "$root/first.log" >&2; fail "the installed program did not stay up"; }
timeout 20 velmora "$root/song.flac" || fail "a second start with a file did not exit 0"
for _ in $(seq 20); do
    grep -q "files handed over by a second start" "$root/first.log" && break
    sleep 0.5
done
grep -q "handed over.*song.flac" "$root/first.log" || { cat "$root/first.log" >&2; fail "the running copy did not get the file"; }

# Installed, nothing is written beside the program: work folders are the user's own.
[ ! -e "$root/fs/usr/bin/temp" ] || fail "a work folder beside the installed program"
[ -d "$HOME/.local/share/Velmora/temp" ] || fail "no per-user work folder"
echo "package checked: $(basename "$deb")"
