#!/usr/bin/env bash
# scripts/install-deps.sh [viewer | all]: installs the Debian packages the viewer needs (viewer:
# to build it, show it on a virtual display and make the sample list; what ./run.sh uses), or
# those and the test tool chain as well (all, the default: what ./test.sh uses). A quick no-op
# when all of them are there; otherwise one apt-get update and one install of the missing ones,
# as root or through sudo (without either it prints the command to run as root and fails).
set -euo pipefail
set_name=${1:-all}

viewer_packages=(
    build-essential cmake pkg-config python3
    libfreetype-dev freeglut3-dev libglew-dev libopenal-dev libx11-dev libxkbcommon-dev
    libfontconfig-dev libre2-dev fonts-unifont
    xvfb xauth xdotool imagemagick libgl1-mesa-dri libglx-mesa0
    wamerican wamerican-large wbritish wbritish-large
)
test_packages=(
    clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
    x11-utils sox time bsdextrautils fonts-dejavu-core
    help2man man-db desktop-file-utils bash-completion dpkg-dev libroaring-dev lintian xclip
)

case $set_name in
viewer) packages=("${viewer_packages[@]}") ;;
all) packages=("${viewer_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: install-deps.sh [viewer | all]" >&2
    exit 2
    ;;
esac

# One query for all; a package dpkg has never heard of is missing too.
installed=" $({ dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2>/dev/null ||
    true; } | tr ' ' '\n' | sed -n 's/^installed://p' | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
    [[ "$installed" == *" $package "* ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        # Neither root nor sudo: say what to run as root, and stop.
        echo "install-deps.sh: installing packages needs root, and there is no sudo here; as root, run:" >&2
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
