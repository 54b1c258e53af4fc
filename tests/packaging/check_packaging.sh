#!/usr/bin/env bash
# check_packaging.sh BUILD_DIR EXPECTED_FILES
# (EXPECTED_FILES: the configured list, one path below the prefix a line)
# Installs the program's components of the built tree into a temporary prefix and checks what
# lands there; validates the launcher entry and the metainfo as a desktop would; packs the .debs
# (the program's and the SDK's -dev) and checks their control data and file lists, the -dev one
# with lintian, and that they install into and remove from a scratch dpkg root without a trace.
set -euo pipefail
build=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. The program's install (components Program and Modules), into a prefix of its own.
for component in Program Modules; do
  DESTDIR="$work/stage" cmake --install "$build" --prefix /usr --component "$component" >/dev/null
done
(cd "$work/stage/usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) > "$work/installed.txt"
LC_ALL=C sort "$expected" > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || fail "the install does not hold exactly the expected files"

share="$work/stage/usr/share"
app_id=com.korvix.OrmelDoorOpener
desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "the entry does not name the installed icon"
grep -qx "Exec=ormel-door-opener" "$share/applications/$app_id.desktop" || fail "the entry does not start the installed program"
appstreamcli validate --no-net --strict "$share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
for png in "$share"/icons/hicolor/*x*/apps/$app_id.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  actual=$(od -An -tu1 -j16 -N8 "$png" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
  [ "$actual" = "$size" ] || fail "$png is $actual pixels, not $size"
done
gzip -t "$share/man/man1/doorctl.1.gz" || fail "the manual page is no gzip file"
bash -n "$share/bash-completion/completions/doorctl" || fail "the completion script does not parse"
"$work/stage/usr/bin/doorctl" --version >/dev/null || fail "the installed doorctl does not run"
# The programs open the JSON reader module through their run path, relative to where they lie.
module=$(grep '/libormel-json-reader\.so$' "$expected")
for program in ormel-door-opener doorctl; do
  runpath=$(readelf -d "$work/stage/usr/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../$(dirname "$module")" ] || fail "$program's run path is '$runpath'"
done
nm -D --defined-only "$work/stage/usr/$module" | grep -qw ormel_read_json || fail "the reader module has no entry point"
# The WebSocket module brings OpenSSL; the programs themselves don't load it at start.
websocket=$(grep '/libormel-websocket\.so$' "$expected")
nm -D --defined-only "$work/stage/usr/$websocket" | grep -qw ormel_make_websocket_connection ||
  fail "the WebSocket module has no entry point"
readelf -d "$work/stage/usr/$websocket" | grep -q 'NEEDED.*libssl' || fail "the WebSocket module does not link OpenSSL"
for program in ormel-door-opener doorctl; do
  ! readelf -d "$work/stage/usr/bin/$program" | grep -Eq 'NEEDED.*(libssl|libcrypto)' ||
    fail "$program links OpenSSL itself"
done

# 2. The .debs.
cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/deb/ormel-door-opener_*.deb)
dev_deb=$(ls "$work"/deb/ormel-door-opener-dev_*.deb)
[ "$(ls "$work"/deb/*.deb | wc -l)" = 2 ] || fail "cpack made other packages: $(ls "$work"/deb)"
depends=$(dpkg-deb -f "$deb" Depends)
# libssl3: only the WebSocket module links it, so only its scan by dpkg-shlibdeps brings it in.
# libcurl4: opened at the first request, so only the package's own list can name it.
for need in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins libssl3 libcurl4; do
  [[ ", $depends," == *", $need "* || ", $depends," == *", $need,"* ]] || fail "Depends lacks $need: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = ormel-door-opener ] || fail "package name"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "unexpected control files (maintainer scripts?): $control"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort > "$work/packed.txt"
diff -u "$work/expected.txt" "$work/packed.txt" || fail "the package's files differ from the install"

# The -dev package: the SDK's install (stripped as CPack strips), the program's package of the same
# version for the run-time modules, and the development packages of what the SDK links.
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$dev_deb" Package)" = ormel-door-opener-dev ] || fail "-dev package name"
[ "$(dpkg-deb -f "$dev_deb" Section)" = libdevel ] || fail "-dev section"
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
for need in "ormel-door-opener (= $version)" qt6-base-dev libsqlite3-dev; do
  [[ ", $dev_depends," == *", $need,"* || ", $dev_depends," == *", $need ("* ]] || fail "-dev Depends lacks $need: $dev_depends"
done
DESTDIR="$work/dev-stage" cmake --install "$build" --prefix /usr --component Development --strip >/dev/null
(cd "$work/dev-stage/usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) > "$work/dev-installed.txt"
dpkg-deb --fsys-tarfile "$dev_deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort > "$work/dev-packed.txt"
diff -u "$work/dev-installed.txt" "$work/dev-packed.txt" || fail "the -dev package's files differ from the SDK's install"
grep -q '^include/ormel/config_frame/TFAppConfig.h$' "$work/dev-packed.txt" || fail "-dev lacks the frame's header"
grep -Eq '^lib/.*/cmake/Ormel/OrmelConfigVersion\.cmake$' "$work/dev-packed.txt" || fail "-dev lacks the package's version file"
control=$(dpkg-deb --ctrl-tarfile "$dev_deb" | tar -t | sed 's|^\./||' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "unexpected -dev control files: $control"
# lintian's checks of a binary package (copyright, changelog, stripped archives, ...).
if ! report=$(lintian --fail-on error,warning --no-tag-display-limit "$dev_deb" 2>&1); then
  echo "$report" >&2
  fail "lintian finds fault with the -dev package"
fi

# 3. Install and remove in a scratch dpkg root: nothing of ours is left behind.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
export PATH="$PATH:/usr/sbin:/sbin"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-bad-path)
"${dpkg_root[@]}" -i "$deb" "$dev_deb" >/dev/null 2>&1 || fail "dpkg -i"
[ -x "$root/usr/bin/ormel-door-opener" ] || fail "dpkg -i did not install the program"
[ -f "$root/usr/include/ormel/config_frame/TFAppConfig.h" ] || fail "dpkg -i did not install the SDK"
"${dpkg_root[@]}" -r ormel-door-opener-dev ormel-door-opener >/dev/null 2>&1 || fail "dpkg -r"
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
[ -z "$left" ] || fail "dpkg -r left behind: $left"
echo "packaging: install, entry, metainfo, icons and both .debs all as expected"
