#!/usr/bin/env bash
# The README's run command as a new user meets it: a fresh clone of this repository's HEAD,
# built by a user who is not root (so apt-get cannot run) on a machine without MPFR's
# development files (libmpfr-dev: its headers and link-time library are hidden by a bubblewrap
# sandbox; the runtime library stays, GCC itself needs it). Passes when
#   cmake --workflow --preset default && build/vyra_check
# exits 0, vyra_check prints its 37 lines, and configure said that it left the MPFR tests out.
# Run as root it makes a user for the run (vyra-quick-start); otherwise it runs as the caller.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

tools/ensure_packages.sh bubblewrap git

user=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
    user=vyra-quick-start
    id -u "$user" >/dev/null 2>&1 || useradd --system --user-group --no-create-home \
        --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
work=$(mktemp -d /tmp/vyra-quick-start.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$repo" "$work/vyra"
chown -R "$user:" "$work"

# bubblewrap hides a file by laying an empty directory over its folder and binding back every
# other entry of it.
hide=()
hidden=()
if dpkg-query -W -f='${Status}' libmpfr-dev 2>/dev/null | grep -q 'install ok installed'; then
    mapfile -t hidden < <(dpkg -L libmpfr-dev | grep -E '^/usr/(include|lib)/.' |
        while read -r f; do [[ -f $f || -L $f ]] && echo "$f"; done)
fi
declare -A folders=()
for f in "${hidden[@]}"; do folders[$(dirname "$f")]=1; done
for folder in $(printf '%s\n' "${!folders[@]}" | sort); do
    hide+=(--tmpfs "$folder")
    for entry in "$folder"/* "$folder"/.[!.]*; do
        [[ -e $entry || -L $entry ]] || continue
        printf '%s\n' "${hidden[@]}" | grep -qxF "$entry" && continue
        if [[ -L $entry ]]; then
            hide+=(--symlink "$(readlink "$entry")" "$entry")
        else
            hide+=(--ro-bind "$entry" "$entry")
        fi
    done
done

as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(runuser -u "$user" --)
log=$work/quick-start.log
status=0
"${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" \
    bwrap --bind / / --dev /dev --proc /proc "${hide[@]}" --chdir "$work/vyra" -- \
    bash -c '
        echo "user $(id -un) ($(id -u)); mpfr.h: $(ls /usr/include/mpfr.h 2>&1)"
        cmake --workflow --preset default && build/vyra_check >vyra_check.out 2>&1
    ' >"$log" 2>&1 || status=$?

fail() {
    echo "check_quick_start: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
}
((status == 0)) || fail "the run command exited with status $status"
head -n 1 "$log"
grep -q "^user $user (" "$log" || fail "not run as $user"
[[ $user != root ]] || fail "run as root"
grep -q "mpfr.h: ls: cannot access" "$log" || fail "MPFR's header was visible"
grep -q "Skipping the correctly rounded functions against MPFR" "$log" ||
    fail "configure did not say that it left the MPFR tests out"
grep "Skipping" "$log"
lines=$(wc -l <"$work/vyra/vyra_check.out")
((lines == 37)) || fail "vyra_check printed $lines lines, not 37"
tail -n 1 "$work/vyra/vyra_check.out"
echo "check_quick_start: the README's run command passed as $user without MPFR ($lines lines)"
