#!/bin/sh
# Saves the configuration frame's pictures into docs/ (frame-*.png): the gallery program under
# Xvfb on a fresh, temporary settings hive, so the user's own settings are never touched.
#   scripts/frame-screenshots.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" frame-gallery frame-gallery-demo-server doorctl >/dev/null
gallery="$build/examples/frame-gallery/frame-gallery"
server="$build/examples/frame-gallery/frame-gallery-demo-server"
doorctl="$build/tools/doorctl/doorctl"
folder='HKCU\SYSTEM\CurrentControlSet\Services\BS2_FrameGallery'

work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb

shoot() {  # shoot HIVE-NAME OUTPUT [gallery options...]; SCREEN=WxH for a taller screen
    hive="$work/$1.db"
    out="$2"
    shift 2
    BS2_REGISTRY="$hive" xvfb-run -a -s "-screen 0 ${SCREEN:-1280x1024}x24" "$gallery" --screenshot "$out" "$@"
    echo "wrote $out"
}

# As the door opener starts it: no connection panel, every row shown.
shoot rows "$root/docs/frame-rows.png"
# Connection panel on, first use: nothing listens at the default address, so the test fails and
# only the panel shows, headed "UNAVAILABLE".
shoot unavailable "$root/docs/frame-bs2-unavailable.png" --bs2-panel

# Connection panel on against a stand-in server that accepts the login: confirmed, the rows show.
"$server" >"$work/port" &
server_pid=$!
while [ ! -s "$work/port" ]; do sleep 0.1; done
port=$(cat "$work/port")
put() {  # put HIVE-NAME NAME=VALUE [/t REG_DWORD]
    put_hive="$work/$1.db"
    put_value="$2"
    shift 2
    BS2_REGISTRY="$put_hive" "$doorctl" reg add "$folder" /v "${put_value%%=*}" /d "${put_value#*=}" "$@" /f >/dev/null
}
for name in confirmed api; do
    for value in "bs2-api-protocol=http" "bs2-api-ip=127.0.0.1" "bs2-api-port=$port" "bs2-userid=admin"; do
        put "$name" "$value"
    done
done
shoot confirmed "$root/docs/frame-bs2-confirmed.png" --bs2-panel

# The credential editors and the endpoint list, on a taller window, with one endpoint whose
# user-group picker shows the stand-in server's groups (Visitors unchecked).
put api "Height=1130" /t REG_DWORD
put api "gallery-accounts-api-name-1=Head office"
put api "gallery-endpoints-api-url-1=https://attendance.example.com/punch?_emplNumLink=[user_id]&_jmgDateTime=[datetime;yyyy-mm-ddThh:nn:ss]"
put api "gallery-endpoints-api-auth-1=BasicAuth"
put api "gallery-endpoints-api-basic-auth-username-1=attendance"
put api "gallery-endpoints-usergroups-1-1004=0" /t REG_DWORD
SCREEN=1280x1200 shoot api "$root/docs/frame-api-editors.png" --bs2-panel --scroll-to "Web service"
