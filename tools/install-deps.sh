#!/bin/sh
# Installs the Debian packages the build, the tests and the fuzz targets need. Does nothing
# when they are all present already.
set -e
packages="cmake make g++ libxml2-dev libboost-dev libboost-math-dev bison flex libgtest-dev libbenchmark-dev clang libclang-rt-14-dev lld"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
else
  sudo="sudo"
fi
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
