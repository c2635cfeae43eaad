#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when everything is there it
# only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6sql6-ibase libqt6svg6
  libgl-dev zlib1g-dev libgtest-dev googletest libbenchmark-dev
  mariadb-server mariadb-client libmariadb-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  fonts-wine fonts-dejavu-core xvfb imagemagick xdotool libxcb1-dev
  liblnk-utils fpc fp-units-db fp-units-fcl libchm-bin libchm-dev fp-utils
  openssl procps util-linux acl libacl1-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
# Firebird asks for the SYSDBA password on first install.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password plumbgate" | $SUDO debconf-set-selections
echo "firebird3.0-server shared/firebird/sysdba_password/new_password password plumbgate" | $SUDO debconf-set-selections
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
