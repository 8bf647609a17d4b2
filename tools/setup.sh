#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine: the packages of
# tools/packages.txt that are missing and the pages' npm packages.
# Usage: tools/setup.sh [group...]   (groups beyond the default, e.g. fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

wanted=()
while read -r pkg group _; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  case "${group:-}" in
    "") wanted+=("$pkg") ;;
    command=*) command -v "${group#command=}" >/dev/null || wanted+=("$pkg") ;;
    *) [[ " $* " == *" $group "* ]] && wanted+=("$pkg") ;;
  esac
done <"$root/tools/packages.txt"

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f "$root/package-lock.json" ]]; then
  if [[ ! -d "$root/node_modules" || "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]]; then
    (cd "$root" && npm ci --ignore-scripts --no-audit --no-fund)
  fi
fi
