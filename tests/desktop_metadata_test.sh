#!/bin/sh
# Installs the build into a scratch root, as the package does, and checks the desktop entry and
# the AppStream metadata there as menus and software centres read them: each file on its own,
# and the metadata against the desktop entry and icon installed beside it.
#   desktop_metadata_test.sh <build folder> <scratch root>
set -eu
build=$1 root=$2

rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

# desktop-file-validate fails only on errors; its warnings and hints count here too.
report=$(desktop-file-validate "$root/usr/share/applications/crc16poly.desktop" 2>&1) || true
if [ -n "$report" ]; then
    echo "$report" >&2
    exit 1
fi

metainfo=$root/usr/share/metainfo/crc16poly.metainfo.xml
[ -f "$metainfo" ] || { echo "no AppStream metadata installed at $metainfo" >&2; exit 1; }
# The component id is the program's name, not a reverse domain name: no domain has been chosen
# for the project, and a software centre keys its history on the id, so it is not made up here.
appstreamcli validate-tree --no-net --explain --override=cid-desktopapp-is-not-rdns=info "$root"
