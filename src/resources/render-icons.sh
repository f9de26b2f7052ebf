#!/bin/sh
# Renders the SVG sources in icons/svg to the PNGs the program loads from its
# resources. The PNGs are kept in the repository, so building needs no SVG renderer;
# rerun this after changing an SVG (needs rsvg-convert from librsvg2-bin).
set -eu
cd "$(dirname "$0")/icons"
for svg in svg/*.svg; do
    name=$(basename "$svg" .svg)
    # Twice the drawn size keeps edges crisp where Qt scales the icons down.
    width=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)".*/\1/p' "$svg")
    rsvg-convert -w $((width * 2)) -o "$name.png" "$svg"
done

# The loading animation of the sign-in dialog: one SVG per frame.
frames=$(mktemp -d)
for svg in svg/loading/*.svg; do
    rsvg-convert -w 64 -b white -o "$frames/$(basename "$svg" .svg).png" "$svg"
done
convert -delay 8 -loop 0 "$frames"/*.png loading.gif
rm -rf "$frames"
