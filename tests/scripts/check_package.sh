#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's machine would
# meet it: every file in place, its dependencies declared, and no error from lintian.
#   check_package.sh BUILD-FOLDER
set -euo pipefail
build=${1:?build folder}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
missing=0
for path in usr/bin/quorvane-updater usr/bin/quorvane-update \
            usr/share/applications/quorvane-updater.desktop \
            usr/share/metainfo/org.example.quorvane.updater.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/quorvane-updater.png \
            usr/share/icons/hicolor/256x256/apps/quorvane-updater.png \
            usr/share/man/man1/quorvane-updater.1.gz usr/share/man/man1/quorvane-update.1.gz \
            usr/share/doc/quorvane-updater/manual.html usr/share/doc/quorvane-updater/copyright \
            usr/share/bash-completion/completions/quorvane-update; do
    if ! grep -qx "./$path" <<<"$contents"; then
        echo "the package lacks /$path"
        missing=1
    fi
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libqt6keychain1 libcurl4 libssl3; do
    if ! grep -q "$lib" <<<"$depends"; then
        echo "the package does not depend on $lib: $depends"
        missing=1
    fi
done
# lintian names each problem; an error fails the check, warnings are printed.
lint=0
lintian --fail-on error "$deb" >"$out/lintian.txt" 2>&1 || lint=$?
grep -v "running with root privileges" "$out/lintian.txt" || true
[ "$lint" -eq 0 ] || missing=1
exit $missing
