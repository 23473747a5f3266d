#!/usr/bin/env bash
# Installs the Debian packages that building and testing libsqlbridge need,
# when they are missing: the toolchains for both targets, a JDK, the i386 JVM
# the 32-bit build is tested in, JUnit 5, GoogleTest, Valgrind, and the
# benchmark's Python and what it compares against.  Safe to run again: it
# does nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev
  openjdk-17-jdk-headless junit5 googletest valgrind python3
  libxerial-sqlite-jdbc-java libxerial-sqlite-jdbc-jni
  openjdk-17-jre-headless:i386
)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing; install them as root: ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
