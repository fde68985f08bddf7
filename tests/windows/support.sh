# Helpers of the Windows command-line tests (sourced): a work folder, the
# Windows form of its paths, the program under Wine and what a folder holds.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A work folder of the test's own, removed at its end.
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-windows-XXXXXX")
trap '[[ -n ${KEEP_WORK:-} ]] || { chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; }' EXIT

# The path as the Windows program sees it: through drive Z:, with "\".
winpath() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}

# Runs the Windows command-line program with the secrets on standard input
# (first argument); its output goes to $work/out and $work/err.
wine_run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/wine-run
wincli() {
    local input=$1
    shift
    printf '%s' "$input" | timeout 300 "$wine_run" "$CORVANE_WINDOWS_CLI" "$@" >"$work/out" 2>"$work/err"
}

# The same with the Linux build's program.
linuxcli() {
    local input=$1
    shift
    printf '%s' "$input" | timeout 300 "$CORVANE_LINUX_CLI" "$@" >"$work/out" 2>"$work/err"
}

# A sample folder: non-ASCII names, a nested and an empty folder, a larger
# binary file, a read-only file and a 2020 modification time.
make_sample() {
    local folder=$1
    mkdir -p "$folder/Sub/Deeper" "$folder/Empty" "$folder/Дока"
    printf 'alpha\n' >"$folder/a.txt"
    printf 'Ünï and Ω\n' >"$folder/Ünï-Ω.txt"
    printf 'отчёт\r\n' >"$folder/Дока/отчёт.txt"
    head -c 1500000 /dev/urandom >"$folder/Sub/b.bin"
    : >"$folder/Sub/Deeper/empty.dat"
    printf 'keep me\n' >"$folder/read-only.txt"
    chmod a-w "$folder/read-only.txt"
    printf 'old\n' >"$folder/old.txt"
    touch -m -d '2020-05-17 12:34:56 UTC' "$folder/old.txt"
}

# One line per item: kind, name, and for a file its size, digest, whole
# seconds of its modification time and whether its owner may write it.
snapshot() {
    (
        cd "$1"
        find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r item; do
            if [[ -d $item ]]; then
                printf 'd %s\n' "$item"
            else
                local writable=rw
                [[ $(($(stat -c '%#a' "$item") & 0200)) -eq 0 ]] && writable=ro
                printf 'f %s %s %s %s %s\n' "$item" "$(stat -c '%s' "$item")" \
                    "$(sha256sum <"$item" | cut -d' ' -f1)" "$(stat -c '%Y' "$item")" "$writable"
            fi
        done
    )
}

# The record number of the folder named $1 in a list output.
record_of() {
    awk -F '\t' -v name="$1" '$2 == name { print $1; exit }' "$work/out"
}
