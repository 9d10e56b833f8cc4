#!/usr/bin/env bash
# Installs the Debian packages that quorvan builds and tests with, and any packages named as
# arguments; quick when all are present.
set -euo pipefail
# One package a line, so that additions merge cleanly.
pkgs=(
  g++ cmake make pkg-config
  libcurl4-openssl-dev
  libgumbo-dev
  libre2-dev
  nlohmann-json3-dev
  libsqlite3-dev
  libutf8proc-dev
  # Pictures: libchafa (its chafa.pc needs glib's headers, which it does not pull in) and the
  # decoders.
  libchafa-dev libglib2.0-dev
  libjpeg62-turbo-dev libpng-dev libwebp-dev libgif-dev
  libgtest-dev libgmock-dev
  libcpp-httplib-dev
  libssl-dev
  libbenchmark-dev
  tmux
  # groff-base checks the manual page; dpkg-dev (dpkg-shlibdeps) and file are what cpack needs
  # to make the Debian package; lintian and binutils (readelf) check the package.
  groff-base dpkg-dev file
  lintian binutils
  "$@"
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
# apt's progress goes to a log that is shown only when the installation fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { "${sudo[@]}" apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: apt-get failed (output above)" >&2
  exit 1
fi
