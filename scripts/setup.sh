#!/bin/sh
# Installs the Debian packages the build and the tests need, only those missing, and brings expat up to the
# distribution's current version: the tests must run against the expat a user installing today gets.
set -e
PACKAGES="g++ clang cmake ninja-build ccache googletest libgtest-dev libbenchmark-dev \
libexpat1-dev libxml2-dev zlib1g-dev libbz2-dev libxml2-utils clang-format tshark cyclonedds-dev cyclonedds-tools flex bison iproute2 openssl \
lld llvm libsqlite3-dev unixodbc libsqliteodbc odbc-postgresql postgresql-15 libpq-dev sqlite3 expat"
CURRENT="libexpat1 libexpat1-dev"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

installed_version() {
  dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'
}

$SUDO apt-get update -qq
install=""
for p in $PACKAGES; do
  [ -n "$(installed_version "$p")" ] || install="$install $p"
done
for p in $CURRENT; do
  candidate=$(apt-cache policy "$p" | sed -n 's/^ *Candidate: //p')
  [ "$(installed_version "$p")" = "$candidate" ] || install="$install $p"
done
[ -z "$install" ] && exit 0
echo "Installing or upgrading:$install"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $install >/dev/null
