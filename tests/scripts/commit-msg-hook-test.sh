#!/usr/bin/env bash
# The commit hook judges the subject `git log` will show, in characters, and runs the developer's
# own hooks after its check rather than in their place.
#
#     commit-msg-hook-test.sh HOOKS_FOLDER
set -uo pipefail
hooks=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
git init -q repo && cd repo || exit 1
git config user.email tester@example.invalid
git config user.name tester
mkdir own
printf '#!/bin/sh\necho ran >>"%s/own-hook-ran"\n' "$work" >own/commit-msg
chmod +x own/commit-msg
git config qv.ownHooksPath own
git config core.hooksPath "$hooks"

failures=0
long72=$(printf 'x%.0s' $(seq 72))
check() { # NAME EXPECTED(accept|refuse) MESSAGE
    rm -f "$work/own-hook-ran"
    if git commit -q --allow-empty -m "$3" 2>/dev/null; then got=accept; else got=refuse; fi
    if [ "$got" != "$2" ]; then
        echo "FAIL $1: expected $2, got $got"
        failures=$((failures + 1))
    fi
    if [ "$got" = accept ] && [ ! -f "$work/own-hook-ran" ]; then
        echo "FAIL $1: the developer's own hook did not run"
        failures=$((failures + 1))
    fi
}
check "a short subject" accept "Keep the UUID on a refusal"
check "72 characters" accept "$long72"
check "73 characters" refuse "${long72}y"
check "70 characters in 84 bytes" accept "$(printf 'é%.0s' $(seq 14))$(printf 'x%.0s' $(seq 56))"
check "a subject wrapped onto a second line" refuse "$(printf 'Keep the UUID of a listing whose answer was lost\nfor the next attempt, whatever the user did\n\nBody.')"
check "a body after a blank line" accept "$(printf 'Keep the UUID\n\n%s%s' "$long72" "$long72")"
check "comment lines ahead of the subject" accept "$(printf '# %s\nKeep the UUID' "$long72")"

# Without a kept hooks path, the repository's own hooks folder holds the developer's hooks.
git config --unset qv.ownHooksPath
cp own/commit-msg "$(git rev-parse --git-common-dir)/hooks/commit-msg"
check "a hook in the repository's own folder" accept "Keep the UUID"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "commit hook: all cases passed"
