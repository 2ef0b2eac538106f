#!/usr/bin/env bash
# Installs what Tonvale needs to build, run and test, from Debian's packages.
# Idempotent: packages already installed are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
    nlohmann-json3-dev libzip-dev libcurl4-openssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg xvfb xauth x11-apps imagemagick xdotool
    python3 openssl parallel poppler-utils espeak-ng
    dpkg-dev file man-db desktop-file-utils x11-utils dbus-daemon at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
