#!/bin/sh
# make help lists every target of the Makefile once, each from the "## " line above its rule: a new
# target without that line is missing from it. Every target is also declared .PHONY, so that no file
# or folder of its name can leave it undone.
set -eu
root=$(dirname "$0")/..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# This make must not take the settings of a make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

timeout 60 make -s -C "$root" help >"$work/help" 2>"$work/said" ||
  fail "make help failed or took over 60 s: $(cat "$work/said")"
sed -n 's/^  \([^ ]*\)  *[^ ].*/\1/p' "$work/help" | sort >"$work/listed"
sed -n 's/^\.PHONY://p' "$root/Makefile" | tr ' ' '\n' | sed '/^$/d' | sort -u >"$work/phony"
sed -n 's/^\([a-z0-9-]*\):\([^=].*\)\{0,1\}$/\1/p' "$root/Makefile" | sort -u >"$work/rules"

twice=$(uniq -d "$work/listed")
[ -z "$twice" ] || fail "make help lists more than once: $twice"
not_phony=$(comm -23 "$work/rules" "$work/phony")
[ -z "$not_phony" ] || fail "targets not declared .PHONY: $not_phony"
missing=$(sort -u "$work/phony" "$work/rules" | comm -23 - "$work/listed")
[ -z "$missing" ] || fail "make help leaves out (no \"## \" line right above the rule): $missing"
echo "ok: make help lists all $(wc -l <"$work/listed") targets"
