#!/usr/bin/env bash
# Takes the door opener's pictures for the README: starts the real program under Xvfb on sample
# settings hives (temporary BS2_REGISTRY files, never the user's own) and saves
#   docs/first-run.png    an empty hive: the first start
#   docs/door-panel.png   a few doors on the door panel
#   docs/door-editor.png  the same doors in the settings editor (reached by a double click)
#   docs/door-pressed.png a door button just after a delivered press (a stand-in controller on a
#                         loopback address takes the command)
#   docs/door-asks.png    the question a door that asks before opening puts (the "Garage" door)
#   docs/door-row-menu.png the editor row's context menu with "Ask before opening"
#   docs/door-key-tip.png a door button's tool tip naming its key (Alt+1)
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/release; built when missing)
# Needs xvfb, imagemagick (import) and xdotool; installs them with apt when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

needed=(xvfb xauth imagemagick xdotool fonts-dejavu-core)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build/ormel-door-opener" ] || [ ! -x "$build/tools/doorctl/doorctl" ]; then
  scripts/setup.sh
  if [ "$build" != build/release ]; then
    echo "$build lacks the program or doorctl: build them there first" >&2
    exit 1
  fi
  scripts/build.sh release ormel-door-opener doorctl
fi
program=$build/ormel-door-opener
doorctl=$build/tools/doorctl/doorctl

work=$(mktemp -d)
xvfb_pid=
app_pid=
controller_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$controller_pid" ]; then kill "$controller_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# Nothing below may fall back to the user's own settings folder.
export XDG_CONFIG_HOME=$work/config
unset QT_QPA_PLATFORM

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# The sample doors (documentation addresses: nothing is ever pressed).
cat >"$work/doors.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\SYSTEM\CurrentControlSet\Services\BS2_OrmelDoorOpener]
"App_Ormel_IP_0"="192.0.2.10"
"App_Ormel_NAME_0"="Main entrance"
"App_Ormel_RELAY_0"=dword:00000000
"App_Ormel_OPEN_TIME_0"=dword:0000001e
"App_Ormel_IP_1"="192.0.2.11"
"App_Ormel_NAME_1"="Garage"
"App_Ormel_RELAY_1"=dword:00000001
"App_Ormel_OPEN_TIME_1"=dword:00000032
"App_Ormel_CONFIRM_1"=dword:00000001
"App_Ormel_IP_2"="192.0.2.12"
"App_Ormel_NAME_2"="Warehouse"
"App_Ormel_RELAY_2"=dword:00000002
"App_Ormel_OPEN_TIME_2"=dword:0000000a
"App_Ormel_IP_3"="192.0.2.13"
"App_Ormel_NAME_3"=""
"App_Ormel_RELAY_3"=dword:00000000
"App_Ormel_OPEN_TIME_3"=dword:0000000a
EOF

# Starts the program on the hive $1 and sets $window to its window.
start_program() {
  BS2_REGISTRY=$1 "$program" >/dev/null 2>&1 &
  app_pid=$!
  window=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name "Ormel Door Opener" | head -1)
  sleep 1  # the first paint
}
stop_program() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}
shoot() {
  import -window "$window" "docs/$1.png"
  echo "docs/$1.png"
}
# The window's area of the screen, with the boxes, menus and tool tips in front of it.
shoot_area() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "docs/$1.png"
  echo "docs/$1.png"
}

mkdir -p docs
start_program "$work/first-run.db"
shoot first-run
stop_program

BS2_REGISTRY=$work/doors.db "$doorctl" reg import "$work/doors.reg" >/dev/null
start_program "$work/doors.db"
shoot door-panel
# The first door's tool tip: its name and its key (tool tips show on the active window).
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 190 12 sleep 0.3 mousemove --window "$window" 200 17
sleep 2
shoot_area door-key-tip
# "Garage" asks before it opens (Cancel is the default: Escape, nothing sent).
xdotool mousemove --window "$window" 275 52 click 1
sleep 1
shoot_area door-asks
xdotool key Escape
sleep 0.5
# A double click on the door list, below the buttons, opens the editor.
xdotool mousemove --window "$window" 275 500 click --repeat 2 --delay 60 1
sleep 1
shoot door-editor
# The context menu of the "Garage" row (a right click on its try button).
xdotool mousemove --window "$window" 175 77 click 3
sleep 1
shoot_area door-row-menu
xdotool key Escape
stop_program

# A delivered press: door 0 moved to a loopback address where a stand-in controller (perl, part of
# every Debian system) reads each command to its end and closes. The tick shows for 1.5 s.
controller=127.65.44.2
sed "s/192.0.2.10/$controller/" "$work/doors.reg" >"$work/pressed.reg"
BS2_REGISTRY=$work/pressed.db "$doorctl" reg import "$work/pressed.reg" >/dev/null
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => $ARGV[0], LocalPort => 65442, Listen => 5, ReuseAddr => 1)
    or die "no listener: $!";
  while (my $c = $s->accept) { local $/; <$c>; close $c }' "$controller" &
controller_pid=$!
sleep 0.5
start_program "$work/pressed.db"
# The first door's button (the middle of the panel's first item), then a moment for the press.
xdotool mousemove --window "$window" 275 17 click 1
sleep 0.5
xdotool mousemove --window "$window" 275 400
sleep 0.2
shoot door-pressed
stop_program
