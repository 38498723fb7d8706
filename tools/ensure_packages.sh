#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet (apt-get, with sudo when not
# root). The project's scripts call it for the tools they need: tools/ensure_packages.sh PACKAGE...
set -euo pipefail

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
((${#missing[@]})) || exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "Installing ${missing[*]} with apt-get" >&2
$sudo apt-get update
$sudo apt-get install -y "${missing[@]}"
