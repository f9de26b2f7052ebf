#!/bin/sh
# Brings translations/*.ts up to date with the texts marked in the sources (kept
# translations stay; new texts arrive unfinished, to be translated with Qt Linguist or by
# hand). Needs qttools5-dev-tools.
set -eu
cd "$(dirname "$0")/.."
for ts in translations/*.ts; do
    lupdate -I src -no-obsolete -locations none -source-language zh_CN src -ts "$ts"
done
