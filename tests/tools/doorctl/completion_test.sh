#!/usr/bin/env bash
# The bash completion offers what doorctl takes: each command and subcommand, as typed so far.
set -euo pipefail
source "$1"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _doorctl
    echo "${COMPREPLY[*]}"
}
check() {
    local expected=$1; shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$expected" ] || { echo "FAIL: '$*' completes to '$got', not '$expected'" >&2; exit 1; }
}
check "doors bs2 simulate-controller reg --help --version" doorctl ""
check "delete" doorctl doors de
check "insert-after" doorctl doors in
check "--json" doorctl doors list --j
check "add" doorctl doors a
check "--ip" doorctl doors add --i
check "--confirm" doorctl doors set 2 --co
check "users user-groups" doorctl bs2 us
check "follow" doorctl bs2 events fo
check "--password-stdin --password-env" doorctl bs2 users --pass
check "--listen" doorctl simulate-controller --l
check "query" doorctl reg q
echo "completion: all cases complete as expected"
