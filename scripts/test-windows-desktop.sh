#!/usr/bin/env bash
# test-windows-desktop.sh BUILD_DIR [SCREENSHOT]: the Windows installer and the real window under
# Wine, on a private Xvfb display with the openbox window manager (never your display) and in a
# throwaway Wine prefix. Installs BUILD_DIR's installer silently (cpack -G NSIS made it), stores
# one door at a loopback stand-in controller (the installed doorctl.exe simulate-controller) and a
# window frame, starts the installed program, checks that the frame is where it was stored, clicks
# the door's button and checks the command the controller received, moves the window, restarts
# the program and checks the frame came back there, then uninstalls silently and checks that
# nothing of the program is left but its settings. SCREENSHOT: where to save the window (PNG).
# Called by test-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
screenshot=${2:-}
installer=$(ls "$dir"/ormel-door-opener-*-win64.exe)

work=$(mktemp -d)
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 keeps its 64-bit loader and server off the PATH
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko prompts, no menu entries made for the user, no crash debugger (a crash fails).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset WAYLAND_DISPLAY TZ
pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "test-windows-desktop: FAILED: $*" >&2; exit 1; }
ok() { echo "test-windows-desktop: ok: $*"; }
# Polls COMMAND every 0.1 s until it succeeds, for at most SECONDS; fails with WHAT after that.
wait_for() {
  local seconds=$1 what=$2; shift 2
  local tries=$((seconds * 10))
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    ((tries > 0)) || fail "$what (after ${seconds} s)"
    sleep 0.1
  done
}

# --- The display: Xvfb picks a free display number and writes it to the file once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 "Xvfb did not start" grep -q '[0-9]' "$work/display"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
cat >"$work/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
</openbox_config>
EOF
openbox --config-file "$work/openbox.xml" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 "openbox did not take the screen" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# --- The prefix. Every Wine call has /dev/null for its streams or a file of its own: programs
# Wine starts in the background inherit them.
quiet() { "$@" </dev/null >/dev/null 2>&1; }
mkdir -p "$WINEPREFIX"
quiet wineserver -p
quiet wine64 wineboot --init
# Windows programs take their text face from the system's message font, "MS Shell Dlg", an alias
# that Windows maps to a sans-serif face (Tahoma) and a fresh prefix here to the first face it
# finds, a serif one: here it names Debian's DejaVu Sans.
for alias in "MS Shell Dlg" "MS Shell Dlg 2"; do
  quiet wine64 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$alias" /d "DejaVu Sans" /f
done

# --- Install.
quiet wine64 "$installer" /S || fail "the silent install exited with $?"
install_dir="$WINEPREFIX/drive_c/Program Files/Ormel Door Opener"
menu_dir="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ormel Door Opener"
for f in "$install_dir/bin/ormel-door-opener.exe" "$install_dir/bin/doorctl.exe" \
         "$install_dir/com.korvix.OrmelDoorOpener.ico" "$install_dir/Uninstall.exe" \
         "$menu_dir/Ormel Door Opener.lnk"; do
  [ -f "$f" ] || fail "the install left no ${f#"$WINEPREFIX/"}"
done
ok "silent install: program, doorctl, icon, uninstaller and Start-menu entry in place"
bin='C:\Program Files\Ormel Door Opener\bin'
doorctl() { wine64 "$bin\\doorctl.exe" "$@" </dev/null 2>&1; }

# --- The settings: one door at an address of this run's own (the door port is fixed, and other
# runs on this machine may hold a shared address), and the door panel's frame.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).1"
doorctl doors set 0 --ip "$address" --name "Test door" --relay 2 --time 30 >"$work/doorctl.log" \
  || fail "doorctl.exe could not store the door: $(cat "$work/doorctl.log")"
key='HKCU\SYSTEM\CurrentControlSet\Services\BS2_OrmelDoorOpener'
store_frame() {  # LEFT TOP WIDTH HEIGHT
  local word value
  for word in Left Top Width Height; do
    value=$1; shift
    doorctl reg add "$key" /v "TI_Aplicacio_$word" /t REG_DWORD /d "$value" /f >/dev/null \
      || fail "doorctl.exe could not store the frame"
  done
}
store_frame 140 90 560 420
# The frame as stored: "LEFT TOP WIDTH HEIGHT".
stored_frame() {
  local word hex out=()
  for word in Left Top Width Height; do
    hex=$(doorctl reg query "$key" /v "TI_Aplicacio_$word" | awk '/REG_DWORD/ {print $3}' | tr -d '\r')
    out+=($((hex)))
  done
  echo "${out[*]}"
}

# --- The stand-in controller.
wine64 "$bin\\doorctl.exe" simulate-controller --listen "$address" </dev/null >"$work/controller.log" 2>&1 &
controller_pid=$!
pids+=("$controller_pid")
wait_for 30 "the stand-in controller did not listen" grep -q "Listening on" "$work/controller.log"

# --- The window.
window=""
start_program() {
  wine64 "$bin\\ormel-door-opener.exe" </dev/null >"$work/program.log" 2>&1 &
  program_pid=$!
  wait_for 30 "the installed program showed no window" \
    sh -c 'xdotool search --onlyvisible --classname "ormel-door-opener.exe" | head -n 1 | grep -q .'
  window=$(xdotool search --onlyvisible --classname "ormel-door-opener.exe" | head -n 1)
}
# The frame openbox drew around the window: "X Y WIDTH HEIGHT".
frame() {
  local info extents left right top bottom x y w h
  info=$(xwininfo -id "$window")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r left right top bottom <<<"$extents"
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
frame_is() { [ "$(frame)" = "$1" ]; }
stop_program() {
  # Alt+F4 as the operator would press it (openbox here binds no keys): Windows' close command.
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
  local tries=100
  while kill -0 "$program_pid" 2>/dev/null; do
    tries=$((tries - 1))
    ((tries > 0)) || fail "the program did not end when its window was closed"
    sleep 0.1
  done
}

# Windows places the window's rectangle where it was stored, and a start and a close store it
# unchanged. (Wine's rectangle holds its own border widths, so openbox's frame may lie a few
# pixels off it; that frame is what a restart must restore exactly.)
start_program
wait_for 10 "the window did not settle" sh -c 'f1=$(xwininfo -id '"$window"' | grep Absolute); sleep 0.3; [ "$f1" = "$(xwininfo -id '"$window"' | grep Absolute)" ]'
stop_program
[ "$(stored_frame)" = "140 90 560 420" ] || fail "a start and a close changed the stored frame (140 90 560 420) into $(stored_frame)"
ok "the program put its window where it was stored (a start and a close left 140 90 560 420 as it was)"

start_program
first=$(frame)
# The first door's button spans the panel's width at its top.
read -r fx fy fw _ <<<"$(frame)"
client_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
client_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove "$((client_x + (fw - (client_x - fx) * 2) / 2))" "$((client_y + 17))" click 1
expected="relay 2 for 30 (x100 ms)"
wait_for 10 "the controller received no press" grep -q "relay" "$work/controller.log"
tr -d "\r" <"$work/controller.log" | grep -q " $expected\$" \
  || fail "the controller received: $(grep relay "$work/controller.log")"
ok "a click on the door's button delivered \"$expected\""

if [ -n "$screenshot" ]; then  # ImageMagick's import, as scripts/screenshots.sh takes its pictures
  sleep 1.7  # the delivered look is over
  read -r sx sy sw sh <<<"$(frame)"
  import -window root -crop "${sw}x${sh}+${sx}+${sy}" +repage "$screenshot"
  echo "test-windows-desktop: $screenshot"
fi

# Moved by the window manager, as a drag of the title bar would: the stored frame follows, and
# the next start puts it there.
xdotool windowmove "$window" 300 200
wait_for 10 "the window did not move" sh -c '[ "$(xwininfo -id '"$window"' | awk "/Absolute upper-left X/ {print \$4}")" != '"$client_x"' ]'
moved=$(frame)
stop_program
[ "$(stored_frame)" != "140 90 560 420" ] || fail "the move was not stored"
start_program
wait_for 10 "a restart did not put the frame back where it was moved ($moved): $(frame)" frame_is "$moved"
ok "a restart put the moved frame back ($moved)"
stop_program

# --- Uninstall: nothing of the program stays but its settings.
kill "$controller_pid"
wait "$controller_pid" 2>/dev/null || true
quiet wine64 "C:\\Program Files\\Ormel Door Opener\\Uninstall.exe" /S || fail "the silent uninstall exited with $?"
# The uninstaller runs from a copy of itself, which ends after the call returns.
tries=300
while [ -e "$install_dir" ] && ((tries-- > 0)); do sleep 0.1; done
[ ! -e "$install_dir" ] || fail "the uninstall left $(cd "$WINEPREFIX" && find "${install_dir#"$WINEPREFIX/"}" | tr '\n' ' ')"
[ ! -e "$menu_dir" ] || fail "the uninstall left the Start-menu folder"
quiet wineserver -k || true
! grep -qi "KORVIX\|Ormel Door Opener" "$WINEPREFIX/system.reg" || fail "the uninstall left keys: $(grep -i "KORVIX\|Ormel Door Opener" "$WINEPREFIX/system.reg")"
grep -q 'App_Ormel_IP_0"="'"$address" "$WINEPREFIX/user.reg" || fail "the uninstall took the settings"
ok "silent uninstall: nothing left but the settings"
