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
    mkdir -p "$cache" || true
    [[ -w $cache ]] || die "cannot write to the cache $cache: set TARN_CACHE to another folder"
    (
        flock 9
        made_from "$recipe" "$folder" && exit
        # shellcheck disable=SC2064  # Expanded now, because COMMAND may call this function too.
        trap "rm -rf ${folder@Q}.partial" EXIT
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

# fetch_lists deb|deb-src
# Fetches fresh package lists from the machine's own Debian mirrors into ./apt, for private_apt to use. That takes
# no special right, and leaves the machine's own lists as they are.
fetch_lists() {
    local list
    mkdir -p apt/lists/partial
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -f $list ]] || continue
        sed -E "/^deb-src /d; s/^deb /$1 /; s/^Types:.*/Types: $1/" "$list" >"apt/${list##*/}"
    done
    # A list that could not be fetched may well be one that is not needed: the download will tell.
    private_apt apt-get -qq update >&2 || true
}

# private_apt apt-get|apt-cache ARGUMENT...
private_apt() {
    "$1" -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$PWD/apt" -o Dir::State::lists="$PWD/apt/lists" \
        -o Dir::Cache="$PWD/apt" -o APT::Sandbox::User="$(id -un)" "${@:2}"
}

kernel_runs_32bit() {
    { /usr/lib/wine/wine --version; } &>/dev/null
}
