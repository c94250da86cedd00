# Debian packages the build and the tests need, and a helper that installs the
# missing ones. Sourced by run.sh and test.sh. (gdb: the backtrace of a service
# under test that dumps a core.)

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-translations-l10n libicu-dev libxcb1-dev
                libcurl4-openssl-dev libboost-dev libsqlite3-dev libpq-dev ca-certificates fonts-wqy-microhei
                libpango1.0-dev libcairo2-dev libpng-dev libqrencode-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev clang clang-format libclang-rt-14-dev xvfb xauth x11-utils
               xdotool xclip imagemagick dpkg-dev desktop-file-utils appstream
               xfwm4 openbox wmctrl xfce4-clipman dbus dbus-x11 fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6
               ibus ibus-libpinyin chromium wrk nginx-light postgresql-15 systemd curl gdb lintian
               tesseract-ocr tesseract-ocr-chi-sim zbar-tools)
# velmora.exe: the mingw-w64 cross compiler, GoogleTest's sources for it, and
# Wine with the fonts and X extensions its windows use, and the locale sources
# from which the tests make a Chinese locale of their own; velmora.msi: wixl
# and msitools (msiinfo, msiextract), osslsigncode and openssl for signing.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine fonts-liberation locales
                  libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1 libxfixes3
                  wixl msitools osslsigncode openssl)

# Installs whichever of the named packages are not installed yet; quiet and
# quick when nothing is missing.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "error: missing packages (${missing[*]}) and neither root nor sudo" >&2
      return 1
    fi
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
