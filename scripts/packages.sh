# Sourced by run.sh and test.sh: installs the Debian 12 packages that are missing, with apt-get
# (through sudo when not root). Installs nothing when everything is there.

VELMORA_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-image-formats-plugins
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavfilter-dev libavutil-dev
  libsdl2-dev libgtest-dev libmpv-dev libxtst-dev libxcb1-dev
  fonts-dejavu-core fonts-liberation
)
VELMORA_TEST_PACKAGES=(
  xvfb xauth openbox xdotool x11-utils x11-apps x11-xserver-utils imagemagick clang
)

velmora_install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing and sudo is not available: ${missing[*]}" >&2
      echo "Install them as root: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

velmora_jobs() {
  nproc 2>/dev/null || echo 2
}
