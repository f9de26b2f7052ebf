#!/bin/sh
# An include that runs up the layers does not build: each library sees its own headers
# and those of the libraries below it, and a header from above is simply not there.
#   layers-build.sh CXX BUILD_DIR
set -u
cxx=$1
stage=$2/include
qt=$(pkg-config --cflags Qt5Core Qt5Gui Qt5Widgets)
status=0
# library | the libraries below it | one of its own headers | a header from above it
while IFS='|' read -r lib below own above; do
    flags="-std=c++17 -fPIC -fsyntax-only -x c++ $qt -I$stage/$lib"
    for b in $below; do flags="$flags -I$stage/$b"; done
    if ! printf '#include "%s"\n' "$own" | $cxx $flags - 2>/dev/null; then
        echo "$lib: its own $own does not build from its library"
        status=1
    fi
    # Refused for the right reason: the header is not there, not another error.
    said=$(printf '#include "%s"\n' "$above" | $cxx $flags - 2>&1)
    case $said in
        *"No such file or directory"*) ;;
        *) echo "$lib: $above, from above it, is not refused as missing: $said"; status=1 ;;
    esac
done <<'TABLE'
app||app/paths.h|drive/recorder.h
drive|simdrive app|drive/recorder.h|jobs/job.h
iso|drive simdrive app|iso/isobuilder.h|jobs/isojob.h
jobs|iso erase audiocd drive simdrive media tools app|jobs/job.h|widgets/filetable.h
widgets|jobs iso erase audiocd drive simdrive media tools ui app|widgets/filetable.h|pages/isopage.h
pages|widgets jobs iso erase audiocd drive simdrive media tools ui app|pages/isopage.h|shell/mainwidget.h
TABLE
exit $status
