#!/usr/bin/env bash
# Builds the Debian package from the release build (build-run/, the one scripts/run.sh uses;
# configured and brought up to date here) and checks it as an installer and a distribution would
# see it: the install tree in a DESTDIR; the package's files, documents and dependencies;
# lintian's verdict; the hardening of the packaged binary; the manual page against the keys of
# the configuration file the program writes; the bash completion; and the packaged program
# started from a scratch root (dpkg -x). Prints the package's path, files and dependencies and
# what each check found.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-run"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package.sh: $*" >&2; exit 1; }

if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF &&
       cmake --build "$build" -j"$(nproc)"; } >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log" >&2
  fail "the release build failed (output above)"
fi
touch "$build/.run-built"  # scripts/run.sh: the build is up to date

# The files of an installation, under its prefix; the package holds these and nothing else.
installed=(
  bin/quorvan
  share/bash-completion/completions/quorvan
  share/doc/quorvan/README.md
  share/doc/quorvan/changelog.gz
  share/doc/quorvan/copyright
  share/man/man1/quorvan.1.gz
)

# The install tree, as `cmake --install` lays it out under a prefix.
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr/local >/dev/null
for f in "${installed[@]}"; do
  [ -f "$scratch/destdir/usr/local/$f" ] || fail "cmake --install did not put usr/local/$f in place"
done
[ -x "$scratch/destdir/usr/local/bin/quorvan" ] || fail "the installed program is not executable"

# cpack writes its own log; only a failure shows it.
rm -f "$build"/quorvan_*.deb
if ! (cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed (output above)"
fi
debs=("$build"/quorvan_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $build, found: ${debs[*]}"
deb="${debs[0]}"
version="$(dpkg-deb --field "$deb" Version)"

echo "package: $deb"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print "  " $1, $6}'
depends="$(dpkg-deb --field "$deb" Depends)"
echo "  Depends: $depends"
# The picture libraries come in through dpkg-shlibdeps, as the program links them.
for want in libc6 libstdc++6 libcurl4 libgumbo libre2 libchafa0 libjpeg62-turbo libpng16-16 libwebp7 libgif7; do
  grep -q "$want" <<<"$depends" || fail "the package does not depend on $want"
done
want_files="$(printf './usr/%s\n' "${installed[@]}" | sort)"
files="$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
[ "$files" = "$want_files" ] || fail "the package's files differ from the installation's:
$(diff <(echo "$want_files") <(echo "$files") | grep '^[<>]')"

dpkg -x "$deb" "$scratch/root"
doc="$scratch/root/usr/share/doc/quorvan"
bin="$scratch/root/usr/bin/quorvan"

# The documents: this version's entry at the top of the changelog, the licence in Debian's form.
entry="$(gzip -dc "$doc/changelog.gz" | head -n 1)"
[[ $entry == "quorvan ($version) "* ]] || fail "the changelog's first entry is not for $version: $entry"
maintainer="$(dpkg-deb --field "$deb" Maintainer)"
signed="$(gzip -dc "$doc/changelog.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -n 1)"
[ "$signed" = "$maintainer" ] || fail "the changelog's entry is signed \"$signed\", the package's maintainer is \"$maintainer\""
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" && grep -q '^ Permission is hereby granted' "$doc/copyright" ||
  fail "the copyright file does not carry the licence"
echo "  documents: changelog entry \"$entry\"; copyright $(grep -m1 '^Copyright:' "$doc/copyright")"

# lintian, as a distribution runs it, with the informational, pedantic and experimental tags.
# An error fails the check; any other tag must be fixed or explained here, as
# [tag]="why it stays", and is shown with its explanation.
declare -A explained=(
  [spelling-error-in-binary]="a message text inside a linked image library (libgif/libwebp/libjpeg), not ours"
)
start=$SECONDS
# Status 2 means tags at the error level, which the lines below report; any other failure is
# lintian's own.
lintian_status=0
lintian_out="$(lintian -EvIL +pedantic --color never "$deb" 2>&1)" || lintian_status=$?
if ((lintian_status != 0)) && ! { ((lintian_status == 2)) && grep -q '^E: ' <<<"$lintian_out"; }; then
  fail "lintian failed (status $lintian_status): $lintian_out"
fi
echo "  lintian -EvIL +pedantic ($((SECONDS - start)) s):"
unexplained=()
while IFS= read -r line; do
  [[ $line =~ ^([EWIPX]):\ quorvan[^:]*:\ ([^ ]+) ]] || continue
  kind=${BASH_REMATCH[1]} tag=${BASH_REMATCH[2]}
  reason=${explained[$tag]:-}
  echo "    $line${reason:+ (left: $reason)}"
  if [ "$kind" = E ] || [ -z "$reason" ]; then unexplained+=("$line"); fi
done <<<"$lintian_out"
grep -q '^[EWIPX]: ' <<<"$lintian_out" || echo "    no tags"
((${#unexplained[@]} == 0)) || fail "lintian reports errors, or tags that are neither fixed nor explained:
$(printf '  %s\n' "${unexplained[@]}")
lintian's whole output:
$lintian_out"

# Hardening of the packaged binary: a position-independent executable, relocations read-only
# after start with every symbol bound then, the stack protector, fortified libc calls; stripped,
# without the compilers' .comment.
elf_header="$(readelf -hW "$bin")" elf_dynamic="$(readelf -dW "$bin")" elf_segments="$(readelf -lW "$bin")"
elf_sections="$(readelf -SW "$bin")" elf_symbols="$(readelf --dyn-syms -W "$bin")"
grep -Eq 'Type: +DYN' <<<"$elf_header" && grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$elf_dynamic" ||
  fail "the packaged binary is not a position-independent executable"
grep -q 'GNU_RELRO' <<<"$elf_segments" || fail "the packaged binary has no RELRO segment"
grep -Eq '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$elf_dynamic" ||
  fail "the packaged binary binds its symbols lazily (no BIND_NOW): partial RELRO"
grep -Eq ' __stack_chk_fail(@|$)' <<<"$elf_symbols" || fail "the packaged binary has no stack protector"
fortified="$(grep -Eo ' __[a-z0-9_]+_chk(@|$)' <<<"$elf_symbols" | grep -v __stack_chk_fail | tr -d ' @' | sort -u |
             tr '\n' ' ')" || true
[ -n "$fortified" ] || fail "the packaged binary calls no fortified libc function (*_chk)"
! grep -Eq '\] \.comment ' <<<"$elf_sections" || fail "the packaged binary keeps its .comment section"
! grep -Eq '\] \.symtab ' <<<"$elf_sections" || fail "the packaged binary is not stripped"
echo "  hardening: PIE, GNU_RELRO with BIND_NOW, __stack_chk_fail, fortified: ${fortified% }; stripped, no .comment"

# Started from the scratch root, with a home of its own: -h and -version answer before any
# file is written; -h on standard output, a wrong option on standard error with status 2.
mkdir "$scratch/home"
run() { HOME="$scratch/home" XDG_CONFIG_HOME= "$bin" "$@"; }
usage="$(run -h 2>"$scratch/h.err")" || fail "quorvan -h from the package failed: $(cat "$scratch/h.err")"
[ ! -s "$scratch/h.err" ] || fail "quorvan -h wrote to standard error: $(cat "$scratch/h.err")"
grep -q -- '-version' <<<"$usage" || fail "the usage on standard output lists no -version: $usage"
status=0
wrong="$(run -no-such-option 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 2 ] && grep -q -- '-version' <<<"$wrong" ||
  fail "a wrong option gave status $status and on standard error: $wrong"
said="$(run -version)" || fail "quorvan -version from the package failed"
[ "$said" = "quorvan $version" ] || fail "-version says \"$said\""
[ -z "$(ls -A "$scratch/home")" ] || fail "-h or -version wrote to the home directory"
echo "  from dpkg -x: -version says \"$said\"; -h on standard output shows -config's $(grep -o 'default "[^"]*"' <<<"$usage")"

# The manual page has an entry (".TP", then the key in bold) for every key of the configuration
# file that the packaged program writes on its first run (it then stops: no terminal here);
# members of an object are named "object.member".
status=0
run -config "$scratch/keys/config.json" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] && [ -f "$scratch/keys/config.json" ] ||
  fail "the first run without a terminal (status $status) wrote no configuration file"
keys="$(awk 'match($0, /^ *"[^"]+":/) {
               depth = (index($0, "\"") - 1) / 2
               key = substr($0, index($0, "\"") + 1); key = substr(key, 1, index(key, "\"") - 1)
               path[depth] = key; name = path[1]
               for (i = 2; i <= depth; i++) name = name "." path[i]
               if ($0 !~ /\{$/) print name
             }' "$scratch/keys/config.json")"
[ "$(wc -l <<<"$keys")" -gt 10 ] || fail "read too few keys from the configuration file: $keys"
entries="$(gzip -dc "$scratch/root/usr/share/man/man1/quorvan.1.gz" |
           awk 'previous == ".TP" && /^\.B / {print substr($0, 4)} {previous = $0}')"
missing=()
for key in $keys; do
  grep -qxF "$key" <<<"$entries" || missing+=("$key")
done
((${#missing[@]} == 0)) || fail "the manual page has no entry for the configuration keys: ${missing[*]}"
echo "  manual page: an entry for each of the $(wc -l <<<"$keys") configuration keys"

# The completion file registers its function for quorvan.
completion="$scratch/root/usr/share/bash-completion/completions/quorvan"
spec="$(bash --norc --noprofile -c 'source "$1" && complete -p quorvan' bash "$completion")" ||
  fail "bash could not load the completion file"
echo "  bash completion: $spec"
