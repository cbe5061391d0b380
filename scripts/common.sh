# Shared by scripts/run, scripts/test, scripts/bench and scripts/package: install what the build needs, then configure and build.
# Sourced, not run.

QUILLMOOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

QUILLMOOR_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libssl-dev   # OpenSSL: AES-128 decryption of HLS segments
    libsqlite3-dev  # the history of recording windows
    libhowardhinnant-date-dev         # time zones of recordings, from the system's zone database (libdate-tz)
    libgtest-dev libgmock-dev libbenchmark-dev
    openssl curl python3
    ffmpeg          # tests and the HLS benchmark only: makes the live HLS streams they record
    zsh             # tests only: parses the zsh completion script
    libxml2-utils   # tests only: xmllint checks the podcast feed
    dpkg-dev file   # the Debian package: CPack finds its dependencies with dpkg-shlibdeps, which needs file
)

quillmoor_install_dependencies() {
    local missing=()
    local package
    for package in "${QUILLMOOR_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# quillmoor_build <preset>: configure and build one CMake preset.
quillmoor_build() {
    local preset="$1"
    cd "$QUILLMOOR_ROOT"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
}
