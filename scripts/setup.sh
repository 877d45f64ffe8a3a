#!/bin/sh
# Installs the Debian packages the build and the tests need, only those missing.
set -e
PACKAGES="g++ clang cmake ninja-build googletest libgtest-dev libbenchmark-dev \
libexpat1-dev libxml2-dev zlib1g-dev libbz2-dev libxml2-utils clang-format ccache"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
