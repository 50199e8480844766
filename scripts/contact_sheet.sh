#!/usr/bin/env bash
# Renders every generated texture into one PNG for a person to review:
#   scripts/contact_sheet.sh [RUN_DIR] [OUTPUT.png]
# RUN_DIR defaults to build/run, OUTPUT to contact_sheet.png in the current folder.
# Needs ImageMagick (montage). Not a test: it only draws the sheet.
set -euo pipefail
run_dir=${1:-build/run}
output=${2:-contact_sheet.png}
textures="$run_dir/textures"
if [ ! -d "$textures" ]; then
  echo "no textures in $textures; build first (cmake --build build)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One row per tile set, then the shared pictures, each with its file name under it.
sheet_row() {
  local name=$1; shift
  montage -font DejaVu-Sans -pointsize 11 -label '%t' "$@" \
    -geometry '160x160>+6+6' -tile x1 -background '#303030' -fill white \
    -title "$name" "$work/row_$(printf '%02d' "$row")_$name.png"
  row=$((row + 1))
}
row=0
for set in Default Marble Wood Electronics Space; do
  [ -d "$textures/$set" ] && sheet_row "$set" "$textures/$set"/*.bmp
done
pick() { local f; for f in "$@"; do [ -f "$textures/$f.bmp" ] && echo "$textures/$f.bmp"; done; }
mapfile -t backgrounds < <(pick default wood marble electronics space line_texture)
mapfile -t banners < <(pick Hole_In_One Condor Albatross Eagle Birdie Par Bogey Double_Bogey Triple_Bogey \
  Quadruple_Bogey Pitiful_Bogey)
mapfile -t screens < <(pick title_screen pelko score_card winner)
mapfile -t balls < <(pick white_ball red_ball orange_ball yellow_ball green_ball blue_ball purple_ball \
  red_sun_ball turtle_ball purple_stripe_ball sky_blue_ball)
for group in backgrounds banners screens balls; do
  declare -n files=$group
  [ ${#files[@]} -gt 0 ] && sheet_row "${group^}" "${files[@]}"
done
convert "$work"/row_*.png -background '#303030' -gravity west -append "$output"
echo "wrote $output"
