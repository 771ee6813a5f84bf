# shellcheck shell=bash
# The mixed input folder of the sharded-run tests, sourced by a test script:
# make_mixed_folder KELVANE_BATCH SETTINGS INPUT STAGE COUNT fills INPUT with
# COUNT JPEG base names and, around them, BMP and PNG files of the same base
# names, "+" names, names differing only in case, Japanese names with
# spaces, and files that fail (text named .jpg, an empty .png). Each
# picture is a small PPM of its own, turned into JPEG and BMP by
# libjpeg-turbo's tools and into PNG by kelvane-batch; STAGE is scratch.

# picture STAGE NAME: STAGE/NAME.ppm, random pixels of a random small size.
mixed_picture() {
  local width=$((4 + RANDOM % 12)) height=$((3 + RANDOM % 9))
  { printf 'P6\n%d %d\n255\n' "$width" "$height"; head -c $((width * height * 3)) /dev/urandom; } >"$1/$2.ppm"
}

make_mixed_folder() {
  local batch=$1 settings=$2 in=$3 stage=$4 count=$5 i base
  mkdir -p "$in" "$stage"
  for i in $(seq 1 "$count"); do
    base=$(printf 'IMG_%04d' "$i")
    mixed_picture "$stage" "$base"
    cjpeg -quality 85 "$stage/$base.ppm" >"$in/$base.jpg"
    if [ $((i % 2)) -eq 0 ]; then
      mixed_picture "$stage" "$base.b"
      cjpeg "$stage/$base.b.ppm" | djpeg -bmp >"$stage/$base.bmp"
    fi
    if [ $((i % 3)) -eq 0 ]; then
      mixed_picture "$stage" "$base.c"
      cjpeg "$stage/$base.c.ppm" | djpeg -bmp >"$in/$base.bmp"
    fi
    if [ $((i % 5)) -eq 0 ]; then
      mixed_picture "$stage" "$base+"
      cjpeg "$stage/$base+.ppm" >"$in/$base+.jpeg"
    fi
    if [ $((i % 9)) -eq 0 ]; then
      mixed_picture "$stage" "$base.d"
      cjpeg "$stage/$base.d.ppm" >"$in/$(printf 'img_%04d' "$i").JPG"
    fi
  done
  for i in $(seq 1 $((count / 10 + 1))); do
    mixed_picture "$stage" "p$i"
    cjpeg "$stage/p$i.ppm" | djpeg -bmp >"$stage/写真 $i.bmp"
    printf 'not a picture %d\n' "$i" >"$in/broken_$i.jpg"
  done
  : >"$in/empty.png"
  # The staged BMPs become PNG inputs.
  "$batch" --settings "$settings" --set OFmt=1 "$stage" "$in" >/dev/null
}

# big_picture_in_shard KELVANE_BATCH SETTINGS INPUT STAGE K N: a large JPEG in
# INPUT (long to convert next to the others, so that a test can act while
# it converts) whose output falls in shard K of N, named IMG_0020_bigI.jpg
# with the first I not yet in INPUT that gives that shard.
big_picture_in_shard() {
  local batch=$1 settings=$2 in=$3 stage=$4 k=$5 n=$6 i name probe="$4/probe"
  mkdir -p "$probe" "$stage/probe-out"
  for i in $(seq 1 200); do
    name="IMG_0020_big$i.jpg"
    [ -e "$in/$name" ] && continue
    : >"$probe/$name"
    if [ -n "$("$batch" --settings "$settings" --dry-run --shard "$k/$n" "$probe" "$stage/probe-out" 2>/dev/null)" ]; then
      rm -f "$probe/$name"
      { printf 'P6\n3000 2000\n255\n'; head -c $((3000 * 2000 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$in/$name"
      return 0
    fi
    rm -f "$probe/$name"
  done
  return 1
}
