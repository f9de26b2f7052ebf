#!/usr/bin/env bash
# Installs the Debian packages Velmora needs that are not installed yet.
# Usage: scripts/install-deps.sh [build|test]   (test = build + what the tests use)
set -euo pipefail

build_pkgs=(
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libqrencode-dev
  # drives that come and go, discs put in (udev's monitor)
  libudev-dev
  libmediainfo-dev
  fonts-wqy-microhei
  # Qt's own dialogs (file dialogs, message box buttons) in Chinese
  qttranslations5-l10n
  # the English interface: Qt's linguist tools compile translations/*.ts
  qttools5-dev qttools5-dev-tools
  # the tools the burning jobs run
  ffmpeg dvdauthor growisofs genisoimage
  # the Debian package (CPack asks dpkg-shlibdeps for the libraries it needs)
  dpkg-dev
)
test_pkgs=(
  xvfb xauth
  # independent readers every test image is checked with
  python3 python3-pycdlib p7zip-full libarchive-tools xorriso
  # a FUSE mount that fails or hangs half-way through a file (support/faultyfs.py)
  fuse3 python3-fusepy
  # burning programs and readers written by others, run on the simulated drive
  cdrskin wodim icedax cdparanoia libcdio-utils cdrdao dvd+rw-tools
  # video CD images as people have them (BIN/CUE of XA Mode 2 sectors)
  vcdimager
  # DVD-Video readers for the authored discs
  lsdvd
  # UDF readers' check of the bridge images
  udftools
  # validators of the package's menu entry and AppStream metainfo, and of the package
  desktop-file-utils appstream lintian
  # the window under Wayland, in a headless compositor
  weston qtwayland5
  # a USB recorder plugged and pulled in an emulated udev (the hot-plug test)
  umockdev libumockdev-dev
  # logind on a private bus for the keep-awake tests
  dbus-daemon python3-dbusmock
  # the parsers' fuzz targets (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-14-dev
)

want=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then
  want+=("${test_pkgs[@]}")
fi

missing=()
for pkg in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Missing packages and no sudo: install ${missing[*]} as root." >&2
  exit 1
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
