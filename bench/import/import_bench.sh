#!/bin/bash
# Import speed side by side, in one run on one machine: pomkari-cli import
# into a new embedded store against `notmuch new` and `mu index` on the same
# generated Maildir. Prints wall and CPU time, messages per second, peak
# memory (GNU time's maximum resident set size) and the size of each store.
#
#   bench/import/import_bench.sh BUILD_DIR [COUNT] [WORK_DIR]
#
# BUILD_DIR holds bin/pomkari-cli and bin/reading_throughput (the corpus
# generator). COUNT defaults to 20000. WORK_DIR (default: a new temporary
# folder) keeps the Maildir and the three stores afterwards.
# notmuch and mu come from Debian (notmuch, maildir-utils); the script
# installs them when it runs as root and they are missing.
set -euo pipefail

build=$(cd "${1:?usage: import_bench.sh BUILD_DIR [COUNT] [WORK_DIR]}" && pwd)
count=${2:-20000}
work=${3:-$(mktemp -d /tmp/pomkari-import-bench.XXXXXX)}
mkdir -p "$work"
bin=$build/bin

if ! command -v notmuch >/dev/null || ! command -v mu >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y notmuch maildir-utils >/dev/null
    else
        echo "notmuch and mu (maildir-utils) are needed: sudo apt-get install notmuch maildir-utils" >&2
        exit 2
    fi
fi

maildir=$work/Maildir
if [ ! -d "$maildir/cur" ]; then
    "$bin/reading_throughput" --generate "$maildir" --count "$count" | tail -1
fi
messages=$(find "$maildir/cur" "$maildir/new" -type f | wc -l)
bytes=$(du -sb "$maildir" | cut -f1)
# Every tool starts with the messages in the page cache.
find "$maildir" -type f -exec cat {} + >/dev/null

# measure NAME COMMAND...: runs the command under GNU time; appends a row.
# The machine may be shared: the load average (1 minute) just before each
# run is printed with its row.
rows=()
measure() {
    local name=$1
    shift
    sync
    local load
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err"
    local wall user sys rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$work/$name.time")
    user=$(awk -F': ' '/User time/ {print $2}' "$work/$name.time")
    sys=$(awk -F': ' '/System time/ {print $2}' "$work/$name.time")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
    rows+=("$name $wall $user $sys $rss $load")
}

# pomkari-cli import into a new embedded store (forced writes as created: on).
store=$work/pomkari.fdb
rm -f "$store" "$store.pomkari-import"
"$bin/pomkari-cli" create-store "$store" >/dev/null
measure "pomkari-cli_import" "$bin/pomkari-cli" import --store "$store" --no-progress "$maildir"
cat "$work/pomkari-cli_import.out"
pomkari_size=$(du -sb "$store" | cut -f1)

# notmuch new, default configuration apart from the paths.
rm -rf "$work/notmuch"
mkdir -p "$work/notmuch/db"
cat >"$work/notmuch/config" <<CONF
[database]
path=$work/notmuch/db
mail_root=$maildir
[new]
tags=unread;inbox;
CONF
export NOTMUCH_CONFIG=$work/notmuch/config
measure "notmuch_new" notmuch new --quiet
notmuch_size=$(du -sb "$work/notmuch/db" | cut -f1)

# mu init + mu index (the index is what is timed).
rm -rf "$work/mu"
mu init --muhome="$work/mu" --maildir="$maildir" >/dev/null
measure "mu_index" mu index --muhome="$work/mu" --quiet
mu_size=$(du -sb "$work/mu" | cut -f1)

sizes=("$pomkari_size" "$notmuch_size" "$mu_size")
echo
echo "corpus: $messages messages, $((bytes / 1000000)) MB, $maildir"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
printf '| %-20s | %8s | %8s | %8s | %9s | %11s | %9s | %7s |\n' tool "wall s" "msgs/s" "CPU s" \
    "msgs/CPU s" "peak RSS MB" "store MB" "load"
printf '|%s|\n' "----------------------|----------|----------|----------|-----------|-------------|-----------|---------"
i=0
for row in "${rows[@]}"; do
    read -r name wall user sys rss load <<<"$row"
    awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v m="$messages" \
        -v z="${sizes[$i]}" -v l="$load" 'BEGIN { c = u + s;
        printf "| %-20s | %8.1f | %8.0f | %8.1f | %9.0f | %11.0f | %9.0f | %7s |\n",
               n, w, m / w, c, m / c, r / 1024, z / 1e6, l }'
    i=$((i + 1))
done
awk -v a="${rows[0]}" -v b="${rows[1]}" -v m="$messages" 'BEGIN {
    split(a, x, " "); split(b, y, " ");
    printf "pomkari-cli import / notmuch new: %.1f times the messages per second, %.1f times per CPU second\n",
           y[2] / x[2], (y[3] + y[4]) / (x[3] + x[4]) }'
echo "(work folder: $work)"
