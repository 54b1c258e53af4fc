#!/usr/bin/env bash
# walkthrough_test.sh DOORCTL README MANPAGE: the README's door walkthrough (the block after "Try a
# door list before the hardware is there") and the manual page's door examples, each run line by
# line as written on a fresh settings hive: the simulator started in the background, the door
# added, the door opened, and the simulator's line as the README shows it. Only the address
# differs: the door port is fixed, so the simulator listens on a loopback address of this run's
# own instead of 127.0.0.1, which other runs may hold.
set -euo pipefail
doorctl=$1 readme=$2 manpage=$3

work=$(mktemp -d)
simulator=
cleanup() {
  if [ -n "$simulator" ]; then kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

pid=$$
address="127.$((10 + pid % 200)).$(((pid / 200) % 250)).$((1 + (pid / 50000) % 250))"
failures=0

# The doorctl lines of README's walkthrough block: the indented lines after its paragraph.
readme_lines() {
  awk '/^Try a door list before the hardware is there/ { found = 1; next }
       found && /^    / { block = 1; sub(/^    /, ""); print; next }
       block && !/^    / { exit }' "$readme"
}

# The door lines of the manual page's EXAMPLES, with roff's escapes undone.
manpage_lines() {
  awk '/^\.SH EXAMPLES/ { found = 1; next }
       found && /^\.SH/ { exit }
       found && /^doorctl (simulate-controller|doors)|^doorctl (simulate\\-controller|doors)/ { print }' "$manpage" |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

# Runs the lines of $2 (named $1) on a fresh hive and checks what the README promises.
run_lines() {
  local what=$1 lines=$2
  local hive="$work/$what"
  mkdir -p "$hive"
  export BS2_REGISTRY="$hive/hkcu.db" XDG_CONFIG_HOME="$hive/config"
  local output="$hive/simulator.out" expected_line=""
  simulator=
  if [ -z "$lines" ]; then
    echo "FAIL: $what: no example lines found"
    failures=$((failures + 1))
    return
  fi
  while IFS= read -r line; do
    case $line in
      "# "*) expected_line=${line#\# }; continue ;;
      "") continue ;;
    esac
    local command=${line%%#*}          # the comment after a command is the README's explanation
    command=${command%"${command##*[! ]}"}
    command=${command/#doorctl/\"\$doorctl\"}
    if [[ $command == *"&" ]]; then
      command=${command%&}
      eval "exec $command --listen $address" >"$output" 2>&1 &
      simulator=$!
      for _ in $(seq 100); do grep -q "^Listening on" "$output" 2>/dev/null && break; sleep 0.05; done
      if ! grep -q "^Listening on" "$output"; then
        echo "FAIL: $what: '$line' did not start listening:"; cat "$output"
        failures=$((failures + 1))
        return
      fi
      continue
    fi
    command=${command//127.0.0.1/$address}
    if ! eval "$command" >"$hive/out" 2>&1; then
      echo "FAIL: $what: '$line' failed:"; cat "$hive/out"
      failures=$((failures + 1))
    fi
  done <<<"$lines"
  if [ -n "$simulator" ]; then
    for _ in $(seq 100); do grep -q " relay " "$output" && break; sleep 0.05; done
    kill "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
    simulator=
    # The README's line, with any time, address and port: e.g. "2026-12-20T08:00:00.000+01:00
    # 127.0.0.1:40512 relay 0 for 10 (x100 ms)".
    local pattern='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+[-+Z][0-9:]* [0-9.]+:[0-9]+ '
    if [ -n "$expected_line" ]; then
      pattern+=$(sed -E 's/^[^ ]+ [^ ]+ //; s/[()]/\\&/g' <<<"$expected_line")
    else
      pattern+='relay [0-9]+ for [0-9]+ \(x100 ms\)'
    fi
    if ! grep -Eq "$pattern\$" "$output"; then
      echo "FAIL: $what: the simulator did not print a line like '${expected_line:-relay N for T (x100 ms)}':"
      cat "$output"
      failures=$((failures + 1))
    fi
  fi
}

run_lines readme "$(readme_lines)"
run_lines manpage "$(manpage_lines)"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "The walkthroughs of the README and the manual page ran on fresh settings."
