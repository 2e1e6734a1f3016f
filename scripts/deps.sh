#!/usr/bin/env bash
# Installs, by Debian package name, everything the build, the tests and the run need.
set -euo pipefail
PACKAGES=(
  cmake g++ make ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n libsqlite3-dev
  libmsgpack-cxx-dev libboost-dev libssl-dev zlib1g-dev libminizip-dev
  libsqlite3-dev libpq-dev libsodium-dev libmimalloc-dev libargon2-dev libjpeg62-turbo-dev libxlsxwriter-dev libshp-dev libfreexl-dev
  libgtest-dev libbenchmark-dev
  postgresql tinyproxy
  fonts-wqy-microhei fonts-noto-cjk poppler-utils
)
# One query for all of them: the run command asks on every start.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | sed -n 's/ install ok installed$//p' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
