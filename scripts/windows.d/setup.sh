# What the Windows build needs on the Debian machine, installed when missing
# (as root, or through sudo). Sourced by scripts/windows.

WIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine64 wine cmake ninja-build dpkg-dev pkg-config patch tcl perl python3 bison flex
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  zip unzip xvfb xauth xdotool imagemagick poppler-utils fonts-wqy-zenhei
)

win_sudo() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "windows: not root and no sudo: run as root: $*" >&2
    return 1
  fi
}

# apt-get source needs the deb-src entries of the archives the machine uses:
# each "deb" entry without its "deb-src" twin gets one, in the same file.
win_deb_src() {
  local f changed=0
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    while IFS= read -r line; do
      local src="deb-src${line#deb}"
      if ! grep -qxF "$src" "$f"; then
        printf '%s\n' "$src" | win_sudo tee -a "$f" >/dev/null
        changed=1
      fi
    done < <(grep -E '^deb ' "$f" | grep -E 'debian' || true)
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qE '^URIs:.*debian' "$f" || continue
    if grep -qxE 'Types: *deb' "$f"; then
      win_sudo sed -i -E 's/^Types: *deb$/Types: deb deb-src/' "$f"
      changed=1
    fi
  done
  if [ $changed -eq 1 ]; then
    echo "windows: added deb-src entries beside the deb ones; apt-get update" >&2
    win_sudo apt-get update -qq >/dev/null
  fi
}

win_setup() {
  local missing=() p
  for p in "${WIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "windows: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    win_sudo apt-get update -qq >/dev/null
    if ! win_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
      echo "windows: apt-get install failed for: ${missing[*]}" >&2
      return 1
    fi
  fi
  win_deb_src
}
