#!/usr/bin/env bash
# The Debian package as a fresh machine gets it: built by cpack from the build tree, unpacked
# (dpkg-deb -x into a temporary folder, so the test installs nothing system-wide), its program
# folder laid out the way its postinst does, and the manager started offscreen from there.
#
# With DS_TEST_DPKG_INSTALL=1 the package is installed for real with dpkg -i into
# /opt/datasheet-manager instead, started from there, and removed again (only on a machine
# where nothing is installed there yet).
#
# Usage: deb-package-test.sh <build folder>. Exit 77 (skipped) when cpack or dpkg-deb is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "cpack/dpkg-deb missing"; exit 77; }

work=$(mktemp -d)
managers=()
cleanup() {
  for pid in "${managers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen

fail() { echo "FAIL: $*"; exit 1; }

# 1. The package.
(cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/pkg/datasheet-manager_*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
info=$(dpkg-deb --info "$deb")
grep -q "Package: datasheet-manager" <<<"$info" || fail "package name"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "postinst missing"
[ -x "$work/control/prerm" ] || fail "prerm missing"

# 2. Its program folder.
if [ "${DS_TEST_DPKG_INSTALL:-}" = 1 ]; then
  [ -e /opt/datasheet-manager ] && { echo "/opt/datasheet-manager exists: not touching it"; exit 77; }
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
  trap 'cleanup; dpkg -P datasheet-manager >/dev/null 2>&1 || true; rm -rf /opt/datasheet-manager' EXIT
  P=/opt/datasheet-manager
  [ -L /usr/share/applications/datasheet-manager.desktop ] || fail "desktop entry not linked"
else
  dpkg-deb -x "$deb" "$work/root"
  P="$work/root/opt/datasheet-manager"
  # What the postinst does on the machine.
  "$P/ds-install" "$P" --no-main-programs >/dev/null || fail "ds-install in the unpacked folder"
fi
for f in datasheet-manager datasheet-admin ds-install Marlow.exe Wexford.exe; do
  [ -x "$P/$f" ] || fail "$f not installed"
done
grep -q "^Exec=/opt/datasheet-manager/datasheet-manager$" "$P/share/applications/datasheet-manager.desktop" \
  || fail "desktop entry's Exec"
[ -f "$P/share/icons/hicolor/scalable/apps/datasheet-manager.svg" ] || fail "icon"
[ -f "$P/DataBook/DataBook.ztb" ] || fail "data book not laid out"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$P/share/applications/datasheet-manager.desktop" || fail "desktop entry invalid"
fi

# 3. The administrator command and the manager start from the installed path.
"$P/datasheet-admin" list >/dev/null || fail "datasheet-admin list"
"$P/datasheet-manager" >"$work/first.log" 2>&1 &
managers+=($!)
first=$!
# It is up once it listens on the socket keyed by its data book.
key=$(printf '%s' "$(readlink -f "$P/DataBook/DataBook.ztb")" | sha256sum | cut -c1-24)
socket="${TMPDIR:-/tmp}/datasheet-manager-$key"
for _ in $(seq 1 300); do
  [ -S "$socket" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$first" 2>/dev/null || { cat "$work/first.log"; fail "the manager did not stay up"; }
[ -S "$socket" ] || { cat "$work/first.log"; fail "the manager does not listen on $socket"; }
# A second start finds the first and ends without a window of its own.
timeout 20 "$P/datasheet-manager" >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "second start"; }
kill -0 "$first" 2>/dev/null || fail "the first manager ended"
echo "package test passed"
