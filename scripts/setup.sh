#!/usr/bin/env bash
# Installs everything quennic needs on a fresh Debian machine (as root) and
# builds the package. Safe to run again: it only installs what is missing and
# the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(g++ make ninja-build pkg-config libprotobuf-dev protobuf-compiler libgtest-dev
  zlib1g-dev libbz2-dev libzstd-dev libcurl4-openssl-dev libssl-dev libarchive-dev ca-certificates
  libjs-katex clang-format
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
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

pip=(python3 -m pip --disable-pip-version-check)
"${pip[@]}" install -q --root-user-action=ignore -r requirements.txt
"${pip[@]}" install -q --root-user-action=ignore --no-build-isolation --no-deps .
