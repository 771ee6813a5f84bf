#!/bin/bash
# Makes a folder of small 24-bit BMP pictures (colour gradients) to try
# Kelvane on: make-example-folder.sh FOLDER
set -eu
folder=${1:?usage: make-example-folder.sh FOLDER}
mkdir -p "$folder"

le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

write_bmp() {  # name width height
  local name=$1 width=$2 height=$3
  local stride=$(( (width * 3 + 3) / 4 * 4 )) pad=$(( (width * 3 + 3) / 4 * 4 - width * 3 ))
  {
    printf 'BM'; printf "$(le32 $((54 + stride * height)))"; printf '\0\0\0\0'; printf "$(le32 54)"
    printf "$(le32 40)$(le32 "$width")$(le32 "$height")"; printf '\x01\0\x18\0'
    printf '\0%.0s' $(seq 24)
    for ((y = 0; y < height; y++)); do
      row=""
      for ((x = 0; x < width; x++)); do
        row+=$(printf "\\\\x%02x\\\\x%02x\\\\x%02x" $((x * 255 / width)) $((y * 255 / height)) $(((x + y) * 127 / (width + height) + 64)))
      done
      for ((p = 0; p < pad; p++)); do row+='\x00'; done
      printf "$row"
    done
  } > "$folder/$name"
}

write_bmp sunrise.bmp 64 48
write_bmp tall.bmp 30 50
write_bmp small.bmp 17 9
