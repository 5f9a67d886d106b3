#!/usr/bin/env bash
# Sources cmquery's bash completion and checks what it offers for a few
# command lines, against a small store of its own.
# Usage: completion_test.sh COMPLETION_SCRIPT CMQUERY_DIR
set -uo pipefail

script=$1
export PATH=$2:$PATH
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export CMUTILS_STORE=$dir/store.xml HOME=$dir XDG_STATE_HOME=$dir/state
unset CMUTILS_DRY_RUN CMUTILS_DEBUG_OUTPUT CMUTILS_ZONE_MASK
cat >"$CMUTILS_STORE" <<'XML'
<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet"/>
    <characteristic type="It's Work"/>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="Office Proxy"/>
  </characteristic>
  <characteristic type="CM_PPPEntries">
    <characteristic type="back\slash"/>
    <characteristic type="nl&#10;name"/>
    <characteristic type="tab&#9;&#155;x"/>
  </characteristic>
</wap-provisioningdoc>
XML
cp "$CMUTILS_STORE" "$dir/other.xml"
sed -i 's/Office Proxy/Other Proxy/' "$dir/other.xml"

# shellcheck source=/dev/null
source "$script"

failures=0
# expect "WORD WORD ... |" EXPECTED...: the last word of the line is the one
# being completed (empty after a trailing space).
expect() {
    local line=$1
    shift
    local -a words
    read -r -a words <<<"${line% |}"
    [[ $line == *" |" ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _cmquery
    local got want
    got=$(printf '[%s]' "${COMPREPLY[@]}")
    want=$(printf '[%s]' "$@")
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line': got $got, want $want"
        failures=$((failures + 1))
    fi
}

expect "cmquery |" list show get set add clone delete export apply query help
expect "cmquery sh" show
expect "cmquery --dry" --dry-run
expect "cmquery list |" gprs proxy ppp mappings networks
expect "cmquery delete |" gprs proxy ppp mappings networks
expect "cmquery show gprs |" Internet "It\\'s\\ Work"
expect "cmquery get gprs I" Internet "It\\'s\\ Work"
expect "cmquery get gprs It" "It\\'s\\ Work"
expect "cmquery show proxy |" "Office\\ Proxy"
# Names as the store holds them, not as list escapes them.
expect "cmquery show ppp |" "back\\\\slash" "\$'nl\\nname'" "\$'tab\\t\\302\\233x'"
expect "cmquery --store $dir/other.xml show proxy |" "Other\\ Proxy"
expect "cmquery --store=$dir/other.xml show proxy |" "Other\\ Proxy"
expect "cmquery --store $dir/missing.xml show proxy |"
expect "cmquery delete gprs Internet |" Internet "It\\'s\\ Work"
expect "cmquery get gprs Internet |"
expect "cmquery export |" gprs proxy ppp mappings networks
expect "cmquery export gprs p" proxy ppp
(cd "$dir" && expect "cmquery apply oth" other.xml && exit $failures) || failures=$((failures + 1))
expect "cmquery help |" list show get set add clone delete export apply query help
expect "cmquery list --j" --json
expect "cmquery query --j"
expect "cmquery set --sec" --secret
expect "cmquery set gprs Internet Password --sec"

[ -e "$dir/missing.xml" ] && { echo "FAIL: completing made a store"; failures=$((failures + 1)); }
[ $failures -eq 0 ] || exit 1
echo "completion: all cases passed"
