#!/usr/bin/env bash
# Makes the Debian package from what the build holds (no second compile),
# unpacks it into a folder of its own, checks what it installs and where, and
# runs the unpacked command line on a short tone. The folder is removed after.
# Usage: test_package.sh BUILD_FOLDER VERSION
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

# The library dependencies are left out here: dpkg-shlibdeps took five times
# as long as the rest of the package (reading the libraries' symbol files).
# The package is made with them, and scripts/package.sh has lintian fail a
# package without them; here the rules are checked to ask for them.
grep -q 'CPACK_DEBIAN_PACKAGE_SHLIBDEPS "ON"' "$build/CPackConfig.cmake" ||
    fail "the package does not compute its library dependencies"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(echo "$work"/out/tonvale_*.deb)
[ -f "$deb" ] || { echo "FAIL: no package in $work/out"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
# What the programs start or load without linking it.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in ffmpeg libqt5svg5; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
for file in bin/tonvale bin/tonvale-cli \
    share/tonvale/style.css share/tonvale/Manual.pdf \
    share/tonvale/themes/dark/style.css share/tonvale/themes/dark/icons.rcc \
    share/doc/tonvale/Manual.pdf share/doc/tonvale/manual.md \
    share/doc/tonvale/copyright share/doc/tonvale/changelog.gz \
    share/applications/tonvale.desktop \
    share/icons/hicolor/scalable/apps/tonvale.svg \
    share/icons/hicolor/16x16/apps/tonvale.png share/icons/hicolor/48x48/apps/tonvale.png \
    share/icons/hicolor/256x256/apps/tonvale.png \
    share/man/man1/tonvale.1.gz share/man/man1/tonvale-cli.1.gz \
    share/bash-completion/completions/tonvale-cli; do
    [ -s "$usr/$file" ] || fail "the package lacks /usr/$file"
done
desktop-file-validate "$usr/share/applications/tonvale.desktop" || fail "desktop-file-validate"

# The unpacked programs run from their own files only.
export XDG_DATA_HOME=$work/data HOME=$work
[ "$("$usr/bin/tonvale-cli" --version)" = "tonvale-cli $version" ] || fail "tonvale-cli --version"
[ "$("$usr/bin/tonvale" --version)" = "tonvale $version" ] || fail "tonvale --version"
mkdir -p "$work/media"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=1000:duration=2" -ac 2 -c:a pcm_s24le \
    "$work/media/Tone.wav" || fail "ffmpeg could not make the tone"
"$usr/bin/tonvale-cli" analyze --json --quiet "$work/media/Tone.wav" >"$work/analyze.json"
status=$?
# A 2 s tone is measured; whether it conforms is the preset's to say (0 or 1).
if [ "$status" -gt 1 ] || ! grep -q 'Tone.wav' "$work/analyze.json"; then
    fail "tonvale-cli analyze ended with $status: $(cat "$work/analyze.json")"
fi
[ -s "$work/media/Tone_Logfile.txt" ] || fail "analyze wrote no log next to the tone"

[ "$failed" -eq 0 ]
