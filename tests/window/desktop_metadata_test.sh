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
# Every error and warning fails the check, but for two, accepted on every AppStream version:
# - cid-desktopapp-is-not-rdns: the component id is the program's name, not a reverse domain
#   name: no domain has been chosen for the project, and a software centre keys its history on
#   the id, so it is not made up here.
# - url-homepage-missing (AppStream 1.0, Debian 13): the project has no web page to name.
# Debian 13's lintian reports any failed validation as one tag, which the package overrides for
# these two (resources/crc16poly.lintian-overrides): this check is what keeps the others out.
# appstreamcli keeps only the last of several --override options, and 0.16 (Debian 12) refuses
# to override a tag it does not know, so the report is read instead.
accepted='cid-desktopapp-is-not-rdns|url-homepage-missing'
status=0
report=$(appstreamcli validate-tree --no-net --explain "$root" 2>&1) || status=$?
printf '%s\n' "$report"
case $report in
    *crc16poly.metainfo.xml*) ;;
    *) echo "appstreamcli did not validate crc16poly.metainfo.xml (status $status)" >&2; exit 1 ;;
esac
blocking=$(printf '%s\n' "$report" | grep -E '^ *[EW]: ' | grep -Ev "^ *W: [^ ]+ ($accepted)( |\$)" || true)
if [ -n "$blocking" ]; then
    echo "AppStream validation failed on:" >&2
    printf '%s\n' "$blocking" >&2
    exit 1
fi
# 3 is appstreamcli's "validation failed", here for the accepted warnings alone.
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "appstreamcli ended with status $status" >&2; exit 1; }
