#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
          ffmpeg valgrind pkg-config libavformat-dev libavcodec-dev libavutil-dev
          libswresample-dev libcpp-httplib-dev zlib1g-dev python3-dev python3-numpy
          python3-pybind11 pybind11-dev python3-pytest python3-opencv python3-av chromium
          chromium-driver python3-selenium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
