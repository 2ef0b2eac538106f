#!/usr/bin/env bash
# Builds the Debian package of Tonvale from a Release build in build/package,
# with Debian's hardening flags, and checks it with lintian.
# Install it with: apt install ./build/package/tonvale_VERSION_ARCH.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# lintian only checks the package: installed here, not for every build.
if ! command -v lintian >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends lintian
fi

build="$root/build/package"
# The flags Debian builds its own packages with (read at the first configure).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTONVALE_TESTS=OFF -DTONVALE_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$build"
rm -f "$build"/tonvale_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/tonvale_*.deb)
# Errors and warnings fail; the informational tags it keeps are explained in
# cmake/packaging.cmake.
lintian --fail-on error,warning "$deb"
# The libraries the programs link are found by dpkg-shlibdeps, which the
# package test leaves out for time.
if ! dpkg-deb -f "$deb" Depends | grep -q libqt5widgets5; then
    echo "The package does not depend on the libraries its programs link" >&2
    exit 1
fi
echo "Built $deb"
