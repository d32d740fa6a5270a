# Shared by the project's scripts: installs missing Debian packages and configures a build.

# The Debian 12 packages a full build and test run needs.
MIRELUND_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev libdtl-dev qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core git patch
  librsvg2-bin bash-completion libxcb1-dev pkg-config)

# What making and checking the Debian package needs besides.
MIRELUND_PACKAGING_PACKAGES=(dpkg-dev file gzip lintian desktop-file-utils man-db appstream)

# Installs whichever of the given packages are missing, through sudo when not root.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds the given preset; MIRELUND_WERROR=ON makes warnings errors.
build_preset() {
  local preset=$1
  cmake --preset "$preset" -DMIRELUND_WERROR="${MIRELUND_WERROR:-OFF}"
  cmake --build --preset "$preset"
}
