#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. A quick no-op when all
# of them are there; otherwise one apt-get update and one install of the missing ones.
set -euo pipefail

packages=(
    build-essential cmake clang libclang-rt-14-dev
    libfreetype-dev freeglut3-dev libglew-dev libopenal-dev libx11-dev
    libgtest-dev libbenchmark-dev libroaring-dev
    xvfb xauth xdotool x11-utils imagemagick sox libgl1-mesa-dri libglx-mesa0 python3 time
    fonts-unifont wamerican wamerican-large wbritish wbritish-large bsdextrautils
    help2man man-db desktop-file-utils bash-completion
)

# One query for all; a package dpkg has never heard of is missing too.
installed=" $({ dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2>/dev/null ||
    true; } | tr ' ' '\n' | sed -n 's/^installed://p' | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
    [[ "$installed" == *" $package "* ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
