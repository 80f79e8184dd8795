#!/usr/bin/env bash
# The manual page of avi2orv-batch says what its --help says: the same options
# with the same values, the same defaults and ranges, the same exit codes.
# usage: batch_manual_test.sh MANUAL_PAGE AVI2ORV_BATCH
set -euo pipefail
page=$1
batch=$2

# One line per option: "--name VALUE|description", from the help's Options.
options_of_help() {
  "$batch" --help | awk '
    /^Options:/ { on = 1; next }
    /^[^ ]/ { on = 0 }
    on && /^  --/ {
      term = $1; if ($2 ~ /^[A-Z]+$/) term = term " " $2
      description = substr($0, 23)
      print term "|" description
    }'
}

# The same from the page's OPTIONS: the term after each .TP, the text up to the
# next paragraph, roff's fonts, quotes and escaped hyphens taken away.
options_of_page() {
  awk '
    function plain(line) {
      sub(/^\.[A-Z]+ ?/, "", line); gsub(/\\-/, "-", line); gsub(/\\f[BIRP]/, "", line); gsub(/"/, "", line)
      return line
    }
    function flush() { if (term != "") print term "|" description; term = "" }
    /^\.SH/ { flush(); on = ($0 == ".SH OPTIONS"); next }
    !on { next }
    /^\.TP/ { flush(); getline; split(plain($0), t, /[ ,]+/); term = t[1]; if (t[2] ~ /^[A-Z]+$/) term = term " " t[2]
              description = ""; next }
    /^\.PP/ { flush(); next }
    term != "" { description = description " " plain($0) }
    END { flush() }' "$page"
}

# Exit codes, one a line.
codes_of_help() { "$batch" --help | awk '/^Exit status:/ { on = 1; next } on && /^  [0-9]+ / { print $1 }'; }
codes_of_page() { awk '/^\.SH/ { gsub(/"/, ""); on = ($0 == ".SH EXIT STATUS") } on && /^\.TP/ { getline; print $2 }' "$page"; }

# What a description promises that a reader acts on: "(default ...)" and "A..B".
promises() { grep -oE '\(default[^)]*\)|[0-9]+\.\.[0-9]+' <<<"$1" | sort | tr '\n' ' ' || true; }

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

declare -A page_options
while IFS='|' read -r term description; do page_options[$term]=$description; done < <(options_of_page)
(( ${#page_options[@]} > 0 )) || fail "no options found in $page"

declare -A help_terms
while IFS='|' read -r term description; do
  help_terms[$term]=1
  if [[ -z ${page_options[$term]+set} ]]; then
    fail "the page lacks $term"
  elif [[ $(promises "$description") != "$(promises "${page_options[$term]}")" ]]; then
    fail "$term: the help says \"$description\", the page \"${page_options[$term]# }\""
  fi
done < <(options_of_help)
for term in "${!page_options[@]}"; do
  [[ -n ${help_terms[$term]+set} ]] || fail "the page has $term, the help does not"
done

[[ $(codes_of_help | tr '\n' ' ') == "$(codes_of_page | tr '\n' ' ')" ]] ||
  fail "exit codes: the help says $(codes_of_help | tr '\n' ' '), the page $(codes_of_page | tr '\n' ' ')"

if ((failed)); then echo "$failed check(s) failed"; exit 1; fi
echo "the page and --help agree on ${#help_terms[@]} options and $(codes_of_help | wc -l) exit codes"
