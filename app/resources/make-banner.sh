#!/usr/bin/env bash
# Draws the wizard's banner picture (120 x 405, 24-bit) with ImageMagick: a fire-red gradient, a
# flame, a reflective stripe as on the fire engines, and the product name. Run it again after a
# change and commit the PNG it writes next to this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/wine/fonts/tahomabd.ttf
/usr/bin/convert -size 120x405 gradient:'#5c0707'-'#c8161d' \
  \( -size 120x405 radial-gradient:'#ff6a1a80'-'#00000000' -geometry +0-60 \) -compose over -composite \
  -fill '#e8541c' -stroke none \
  -draw "path 'M 60,52 C 88,92 100,118 96,150 C 93,176 78,196 60,200 C 40,197 25,180 24,154 C 22,128 36,112 44,96 C 46,112 52,120 58,124 C 54,100 52,78 60,52 Z'" \
  -fill '#f7931e' \
  -draw "path 'M 62,98 C 78,122 86,140 83,160 C 80,178 71,190 60,192 C 48,190 38,179 38,162 C 38,146 46,136 52,126 C 54,138 58,144 62,146 C 60,130 58,114 62,98 Z'" \
  -fill '#ffd23f' \
  -draw "path 'M 61,140 C 70,152 74,162 72,173 C 70,182 66,187 60,188 C 53,187 48,181 48,172 C 48,163 53,156 57,150 C 58,157 60,160 62,161 C 60,154 59,147 61,140 Z'" \
  -fill '#f2f2f2' -draw "rectangle 0,300 120,318" \
  -fill '#ffcc00' -draw "rectangle 0,296 120,299" -draw "rectangle 0,319 120,322" \
  -fill '#c8161d' -draw "polygon 8,300 18,300 0,318 -10,318" -draw "polygon 28,300 38,300 20,318 10,318" -draw "polygon 48,300 58,300 40,318 30,318" -draw "polygon 68,300 78,300 60,318 50,318" -draw "polygon 88,300 98,300 80,318 70,318" -draw "polygon 108,300 118,300 100,318 90,318" -draw "polygon 128,300 138,300 120,318 110,318" \
  -font "$font" -fill white -pointsize 22 -gravity north -annotate +0+222 'Korvana' \
  -font "$font" -fill '#ffd9c7' -pointsize 11 -gravity north -annotate +0+252 'Feuerwehr-' \
  -annotate +0+266 'verwaltung' \
  -font "$font" -fill '#ffffff' -pointsize 12 -gravity north -annotate +0+350 'Setup' \
  -fill '#ffffffb0' -draw "rectangle 36,370 84,371" \
  -alpha off -type TrueColor -depth 8 -strip "PNG24:$here/banner.png"
