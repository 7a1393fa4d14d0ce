# shellcheck shell=bash
# What the scripts in this folder share. Sourced, not run.
set -euo pipefail

scripts=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
cache=$("$scripts/cache-dir")
readonly scripts cache
PATH=$PATH:/usr/sbin:/sbin

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# Ends the script with its first comment, which says how to call it.
usage() {
    sed -n '2,/^[^#]/s/^# \?//p' "$0" >&2
    exit 2
}

# A short digest of standard input.
digest() {
    sha256sum | cut -c1-16
}

# cached NAME RECIPE COMMAND...
# Makes sure that $cache/NAME exists and was made from RECIPE (any text). If not, 'COMMAND... FOLDER' fills an
# empty folder, which takes that name only once it is complete. Others who want the same folder wait meanwhile.
cached() {
    local folder=$cache/$1 recipe=$2
    shift 2
    made_from "$recipe" "$folder" && return
    [[ -w $cache ]] || mkdir -p "$cache" || die "cannot make the cache $cache: set TARN_CACHE to a writable folder"
    (
        flock 9
        made_from "$recipe" "$folder" && exit
        trap 'rm -rf "$folder.partial"' EXIT
        rm -rf "$folder.partial"
        mkdir "$folder.partial"
        "$@" "$folder.partial" 9>&-
        echo "$recipe" >"$folder.partial/.recipe"
        rm -rf "$folder"
        mv "$folder.partial" "$folder"
    ) 9>"$folder.lock"
}

made_from() {
    [[ -f $2/.recipe && $(<"$2/.recipe") == "$1" ]]
}

# logged WHAT COMMAND...
# Runs a talkative command silently. If it fails, shows the end of its output and ends the script.
logged() {
    local what=$1 output
    shift
    output=$("$@" 2>&1) && return
    tail -n 30 <<<"$output" >&2
    die "could not $what"
}

kernel_runs_32bit() {
    { /usr/lib/wine/wine --version; } &>/dev/null
}
