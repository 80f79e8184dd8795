# Checks of a frames folder after a run that was faulted (killed, stopped, out
# of space): every file under a frame's name must be whole and the files must be
# the first ones of the run, without a hole. Sourced by the fault tests.

declare -A reference_sums  # "folder/name" -> md5 of a reference file

# Every file of the reference folders decodes with djpeg without a warning;
# their sums are kept for check_frames.
check_references() {
  local folder f
  for folder in "$@"; do
    for f in "$folder"/*; do
      djpeg -outfile /dev/null "$f" || { echo "reference $f does not decode"; return 1; }
    done
  done
  load_references "$@"
}

# The sums of reference folders that check_references has decoded before.
load_references() {
  local folder sum name
  for folder in "$@"; do
    while read -r sum name; do reference_sums["$folder/${name##*/}"]=$sum; done < <(md5sum "$folder"/*)
  done
}

# check_frames FOLDER REFERENCE... : the files of FOLDER against the whole run's
# files in each REFERENCE folder (the same names; two references when two runs
# wrote into FOLDER at once). A file counts as whole when it equals the
# reference of its name, which check_references has decoded; any other is
# decoded to tell a broken file from a blended one. Sets, and adds to the
# totals of the same names:
#   files    visible files checked
#   empty    files of size 0
#   broken   files djpeg does not decode without a warning
#   blended  files that decode but equal no reference's file of that name
#   holes    1 when the names are not the first ones of the run's order
#   hidden   temporary files left behind (hidden names)
# Returns 1 when a file is empty, broken or blended, or the names have a hole.
files_total=0 empty_total=0 broken_total=0 blended_total=0 holes_total=0 hidden_total=0
check_frames() {
  local folder=$1; shift
  local sum path name ref same expected i=0
  files=0 empty=0 broken=0 blended=0 holes=0 hidden=0
  hidden=$(find "$folder" -mindepth 1 -maxdepth 1 -name '.*' | wc -l)
  mapfile -t expected < <(cd "$1" && ls)
  while read -r sum path; do
    name=${path##*/}
    files=$((files + 1))
    [[ $name == "${expected[i]:-}" ]] || holes=1
    i=$((i + 1))
    if [[ ! -s $path ]]; then empty=$((empty + 1)); continue; fi
    same=0
    for ref in "$@"; do [[ ${reference_sums["$ref/$name"]:-} == "$sum" ]] && same=1 && break; done
    (( same )) && continue
    if djpeg -outfile /dev/null "$path" 2>/dev/null; then blended=$((blended + 1)); else broken=$((broken + 1)); fi
  done < <(find "$folder" -maxdepth 1 ! -type d ! -name '.*' -print0 | sort -z | xargs -0r md5sum)
  files_total=$((files_total + files)) empty_total=$((empty_total + empty)) broken_total=$((broken_total + broken))
  blended_total=$((blended_total + blended)) holes_total=$((holes_total + holes)) hidden_total=$((hidden_total + hidden))
  (( empty + broken + blended + holes == 0 ))
}

# One line with the totals so far.
frames_summary() {
  echo "$files_total files checked: $empty_total empty, $broken_total not decodable, $blended_total blended," \
       "$holes_total runs with a hole, $hidden_total temporary files left"
}
