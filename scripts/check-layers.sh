#!/bin/sh
# Includes run one way. Each folder of src/ may include itself and the folders after it
# in its line below; anything else is an include that runs back up the tree. (The build
# holds the same order: each folder's library sees only the headers of those below it.)
set -eu
src=${1:-$(dirname "$0")/../src}
allowed() {
    case $1 in
        app) echo "app" ;;
        tools|media) echo "$1 app" ;;
        drive) echo "drive app" ;;
        iso|erase) echo "$1 drive app" ;;
        audiocd) echo "audiocd drive media tools app" ;;
        jobs) echo "jobs iso erase audiocd drive media tools app" ;;
        ui) echo "ui app" ;;
        widgets) echo "widgets jobs drive media ui app" ;;
        service) echo "service widgets ui app" ;;
        pages) echo "pages widgets jobs drive ui app" ;;
        shell) echo "shell pages service widgets jobs drive ui app" ;;
        *) echo "" ;;
    esac
}
status=0
report=$(mktemp)
for dir in "$src"/*/; do
    layer=$(basename "$dir")
    [ "$layer" = resources ] && continue
    ok=$(allowed "$layer")
    if [ -z "$ok" ]; then
        echo "src/$layer: a folder without a place in the layers" >&2
        status=1
        continue
    fi
    grep -rno '#include "[a-z]*/' "$dir" | while IFS=: read -r file line inc; do
        target=$(echo "$inc" | sed 's/#include "\([a-z]*\)\//\1/')
        case " $ok " in
            *" $target "*) ;;
            *) echo "${file#$src/}:$line includes $target/, above $layer/" ;;
        esac
    done
done > "$report" || true
# Above the jobs, a drive is a value from the drive model: nothing else of the drive
# layer (commands, recorders, discovery) is reached for.
grep -rn '#include "drive/' "$src/pages" "$src/widgets" "$src/shell" | grep -v '"drive/drivemodel.h"' \
    | sed "s|^$src/||; s|\$| (above the jobs only drive/drivemodel.h)|" >> "$report" || true
# Inside the drive layer the model is the top: it opens recorders and holds the virtual
# recorder, and nothing under it reaches back up to it.
grep -rln '#include "drive/drivemodel.h"' "$src/drive" | grep -v '/drive/drivemodel\.cpp$' \
    | sed "s|^$src/||; s|\$|: includes drive/drivemodel.h, the top of drive/|" >> "$report" || true
if [ -s "$report" ]; then
    cat "$report" >&2
    status=1
fi
rm -f /tmp/check-layers.$$
exit $status
