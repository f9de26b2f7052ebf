#!/usr/bin/env bash
# Times isobench against a plain copy of the same bytes (cat), genisoimage and xorriso
# -as mkisofs on three data sets (the last: 100,000 names that share their first 30
# characters, which every name shortener has to number), for each file-system choice in FS (default both):
#   iso9660  ISO 9660 + Joliet + Rock Ridge; the peers with -J -R
#   udf      the same and the UDF bridge; genisoimage with -J -R -udf (xorriso writes no
#            UDF: it stays at -J -R, for scale)
# and prints the ratios and peak memory.
# Usage: [FS="iso9660 udf"] [ROUNDS=7] bench/run-isobench.sh [BUILD_DIR] [WORK_DIR]
#        (needs: genisoimage xorriso time)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-$(mktemp -d /var/tmp/isobench.XXXXXX)}
isobench=$build/bench/isobench
[ -x "$isobench" ] || { echo "build isobench first: cmake --build $build --target isobench" >&2; exit 1; }
for tool in genisoimage xorriso /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install genisoimage xorriso time)" >&2; exit 1; }
done
mkdir -p "$work"

make_data() {
  local big=$work/big small=$work/small
  if [ ! -d "$big" ]; then
    mkdir -p "$big"
    head -c 512M /dev/urandom > "$big/one.bin"
    head -c 512M /dev/urandom > "$big/two.bin"
  fi
  if [ ! -d "$work/similar" ]; then
    mkdir -p "$work/similar"
    python3 -c "
import sys
for i in range(100000):
    open(f'{sys.argv[1]}/file_with_a_longish_name_{i:06}.txt', 'w').close()
" "$work/similar"
  fi
  if [ ! -d "$small" ]; then
    mkdir -p "$small"
    python3 - "$small" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for d in range(200):
    folder = os.path.join(root, f"folder{d:03}")
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, f"file{f:03}.dat"), "wb") as out:
            out.write(os.urandom(rng.randint(1024, 8192)))
PY
  fi
}

# One timed run: "seconds peak-KiB".
run_once() {
  rm -f "$work/out.iso"
  sync
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}

# The tools take turns, round after round, so that a busy moment of the machine hits
# them alike; each keeps its best round.
report() {
  local name=$1 src=$2 fs=$3 rounds=${ROUNDS:-7}
  local udf=()
  [ "$fs" = udf ] && udf=(-udf)
  echo "== $name, --fs $fs ($rounds rounds, best of each)"
  declare -A best_t best_m
  local tools=(cat isobench genisoimage xorriso) t m r
  for r in $(seq "$rounds"); do
    for tool in "${tools[@]}"; do
      case $tool in
        cat) read -r t m < <(run_once sh -c "find '$src' -type f -print0 | sort -z | xargs -0 cat > '$work/out.iso'") ;;
        isobench) read -r t m < <(run_once "$isobench" --fs "$fs" "$src" "$work/out.iso") ;;
        genisoimage) read -r t m < <(run_once genisoimage -quiet -J -R "${udf[@]}" -o "$work/out.iso" "$src") ;;
        xorriso) read -r t m < <(run_once xorriso -as mkisofs -quiet -J -R -o "$work/out.iso" "$src") ;;
      esac
      if [ -z "${best_t[$tool]:-}" ] || awk "BEGIN{exit !($t < ${best_t[$tool]})}"; then
        best_t[$tool]=$t; best_m[$tool]=$m
      fi
    done
  done
  for tool in "${tools[@]}"; do
    printf '%-12s %8s s %8s KiB\n' "$tool" "${best_t[$tool]}" "${best_m[$tool]}"
  done
  awk -v c="${best_t[cat]}" -v v="${best_t[isobench]}" -v g="${best_t[genisoimage]}" -v x="${best_t[xorriso]}" 'BEGIN{
    printf "isobench/cat %.2f   isobench/genisoimage %.2f   isobench/xorriso %.2f\n", v/c, v/g, v/x }'
}

make_data
for fs in ${FS:-iso9660 udf}; do
  report "two files of 512 MiB" "$work/big" "$fs"
  report "20,000 files of 1-8 KiB in 200 folders" "$work/small" "$fs"
  report "100,000 empty files with names alike in one folder" "$work/similar" "$fs"
done
echo "(data kept in $work)"
