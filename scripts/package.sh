#!/usr/bin/env bash
# Builds the Debian package from the release build (build-run/, the one scripts/run.sh uses;
# configured and brought up to date here) and checks it as an installer would see it: the
# install tree in a DESTDIR, the package's files and dependencies, and the packaged program
# started from a scratch root (dpkg -x). Prints the package's path, files and dependencies.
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

# The install tree, as `cmake --install` lays it out under a prefix.
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr/local >/dev/null
for f in usr/local/bin/quorvan usr/local/share/man/man1/quorvan.1; do
  [ -f "$scratch/destdir/$f" ] || fail "cmake --install did not put $f in place"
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

echo "package: $deb"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print "  " $1, $6}'
depends="$(dpkg-deb --field "$deb" Depends)"
echo "  Depends: $depends"
for want in libc6 libstdc++6 libcurl4 libgumbo libre2; do
  grep -q "$want" <<<"$depends" || fail "the package does not depend on $want"
done

dpkg -x "$deb" "$scratch/root"
for f in usr/bin/quorvan usr/share/man/man1/quorvan.1; do
  [ -f "$scratch/root/$f" ] || fail "the package holds no $f"
done
# Started from the scratch root, with a home of its own: -h and -version answer before any
# file is written.
mkdir "$scratch/home"
run() { HOME="$scratch/home" XDG_CONFIG_HOME= "$scratch/root/usr/bin/quorvan" "$@"; }
usage="$(run -h 2>&1)" || fail "quorvan -h from the package failed: $usage"
grep -q -- '-version' <<<"$usage" || fail "the usage lists no -version: $usage"
version="$(run -version)" || fail "quorvan -version from the package failed"
[ "$version" = "quorvan $(dpkg-deb --field "$deb" Version)" ] || fail "-version says \"$version\""
[ -z "$(ls -A "$scratch/home")" ] || fail "-h or -version wrote to the home directory"
echo "  from dpkg -x: -version says \"$version\"; -h shows -config's $(grep -o 'default "[^"]*"' <<<"$usage")"
