#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing Quillorna needs and
# that this machine does not have yet. Usage: scripts/install-deps.sh [build|test]
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qcoro-qt6-dev
  libgl-dev libxkbcommon-dev
  libsecret-1-dev libglib2.0-dev
  libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  libsoxr-dev libpulse-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-qpa-plugins fonts-dejavu-core
  libqt6svg6 adwaita-icon-theme  # the icon theme's symbolic icons are SVG files
  ca-certificates
)
test_packages=(
  xvfb xauth openbox xdotool trayer desktop-file-utils
  qt6ct  # a desktop's own Qt platform theme, with colour schemes and a font of its own
  xterm sakura  # terminals to dictate into: xterm, and one built on VTE
  pulseaudio pulseaudio-utils flite sox pocketsphinx
  gnome-keyring dbus dbus-x11 libsecret-tools
)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == "test" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
