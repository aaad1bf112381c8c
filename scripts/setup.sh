#!/usr/bin/env bash
# Installs everything quennic needs on a fresh Debian machine (as root) and
# builds the package. Safe to run again: it only installs what is missing and
# the build is incremental.
#
# The Python packages go into a virtual environment: the active one
# (VIRTUAL_ENV) where it holds a Python, else .venv in the checkout, created
# here from python3 the first time (Debian's own Python refuses pip installs
# outside one). The other scripts run that environment's Python
# (scripts/env.sh); run-tests.sh and run-examples.sh source this script, so
# that `python` is set for them too.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

apt_packages=(g++ make ninja-build pkg-config libprotobuf-dev protobuf-compiler libgtest-dev
  zlib1g-dev libbz2-dev libzstd-dev libcurl4-openssl-dev libssl-dev libarchive-dev ca-certificates
  libjs-katex clang-format
  # Debian's Python for the virtual environment: venv with pip, the headers.
  python3 python3-venv python3-dev python3-pip
  # The fuzz harnesses: clang with libFuzzer and its sanitizer runtimes.
  clang libfuzzer-14-dev libclang-rt-14-dev
  # The dataset tests: a certificate authority of their own, zstd-compressed ZIP members.
  openssl zstd)
command -v node >/dev/null || apt_packages+=(nodejs)
command -v cmake >/dev/null || apt_packages+=(cmake)
missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing the Debian packages ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# This script makes .venv where it is missing: env.sh says it is used.
makes_venv=1
. scripts/env.sh
# A .venv left without a working pip (a creation cut short, an interpreter
# since removed) is made anew, from python3 on PATH or else Debian's.
if [ -z "${VIRTUAL_ENV:-}" ] && ! .venv/bin/python -m pip --version >/dev/null 2>&1; then
  base=$(command -v python3 || true)
  if [ -z "$base" ] && [ -x /usr/bin/python3 ]; then base=/usr/bin/python3; fi
  if [ -z "$base" ]; then
    echo "setup: no python3 on PATH nor at /usr/bin/python3: install Debian's python3 package" >&2
    exit 1
  fi
  echo "setup: creating the virtual environment .venv with $base"
  "$base" -m venv --clear .venv
  . scripts/env.sh
fi
pip=("$python" -m pip --disable-pip-version-check)
echo "setup: installing the requirements into $(dirname "$(dirname "$python")")"
"${pip[@]}" install -q --root-user-action=ignore -r requirements.txt
echo "setup: building and installing quennic (the first build takes a few minutes)"
"${pip[@]}" install -q --root-user-action=ignore --no-build-isolation --no-deps .
