#!/bin/bash
# Search times side by side on the stores import_bench.sh left behind:
# pomkari-cli search (whole command: start, open the store, search, print),
# notmuch search and mu find, each counted in lines of output and timed
# wall-clock (best of three). Then search_bench's in-process times for the
# pomkari store alone (the select only, without starting a program).
#
#   bench/import/search_compare.sh BUILD_DIR WORK_DIR
set -euo pipefail

build=$(cd "${1:?usage: search_compare.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: search_compare.sh BUILD_DIR WORK_DIR}
bin=$build/bin
export NOTMUCH_CONFIG=$work/notmuch/config

# best_of_three COMMAND...: prints "lines seconds"
best_of_three() {
    local best=999999 lines=0
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        lines=$("$@" 2>/dev/null | wc -l)
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if (($(echo "$t < $best" | bc))); then best=$t; fi
    done
    echo "$lines $best"
}

row() {
    local label=$1 pomkari_args=$2 notmuch_query=$3 mu_query=$4
    read -r pl pt <<<"$(best_of_three "$bin/pomkari-cli" search --store "$work/pomkari.fdb" \
        --from 1990/01/01 --to 2100/01/01 $pomkari_args)"
    read -r nl nt <<<"$(best_of_three notmuch search --output=messages "$notmuch_query")"
    read -r ml mt <<<"$(best_of_three mu find --muhome="$work/mu" --fields=i "$mu_query")"
    printf '| %-30s | %7s | %8.0f | %7s | %8.0f | %7s | %8.0f |\n' "$label" "$pl" \
        "$(echo "$pt * 1000" | bc)" "$nl" "$(echo "$nt * 1000" | bc)" "$ml" \
        "$(echo "$mt * 1000" | bc)"
}

echo "| search                         | pomkari | ms       | notmuch | ms       | mu      | ms       |"
echo "|--------------------------------|---------|----------|---------|----------|---------|----------|"
row "body 会議 (Japanese, common)" "--body 会議" "会議" "body:会議"
row "body 来週納品契約書担当者 (rare)" "--body 来週納品契約書担当者" "来週納品契約書担当者" "body:来週納品契約書担当者"
row "body invoice (ASCII)" "--body invoice" "invoice" "body:invoice"
row "subject *見積* (pattern)" "--subject *見積*" "subject:見積" "subject:見積"
row "subject *#4242* (rare)" "--subject *#4242*" "subject:4242" "subject:4242"
echo
"$bin/search_bench" --store "$work/pomkari.fdb"
