#!/usr/bin/env bash
# Builds the Windows program's libraries as static libraries for x86_64-w64-mingw32 from
# Debian's own source packages, into one prefix, and prints that prefix on standard output.
# The prefix is cached on this machine under a name made from this recipe, so a later run
# (or CI) with the same recipe reuses it and a changed recipe builds anew.
#   BRASKEN_DEPS_CACHE  where prefixes are kept (default: ~/.cache/brasken-launcher)
. "$(dirname "$0")/lib.sh"

recipe=("$root/scripts/windows-deps.sh" "$root/scripts/lib.sh" "$root/cmake/mingw-w64.cmake")
key=$(cat "${recipe[@]}" | sha256sum | cut -c1-16)
cache=${BRASKEN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brasken-launcher}
prefix=$cache/windows-deps-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# --- What the build needs from Debian -------------------------------------------------------
need g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake ninja-build meson pkg-config \
  autoconf automake libtool make perl python3 unicode-data dpkg-dev googletest \
  nlohmann-json3-dev xz-utils
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Source packages come from the same archive as the binary ones.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  log "adding deb-src entries for the configured Debian archive"
  { sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true; } |
    sed 's/^Types: deb$/Types: deb-src/' | $sudo tee /etc/apt/sources.list.d/brasken-deb-src.sources >/dev/null
  if [ ! -s /etc/apt/sources.list.d/brasken-deb-src.sources ] && [ -f /etc/apt/sources.list ]; then
    { grep '^deb ' /etc/apt/sources.list || true; } | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/brasken-deb-src.list >/dev/null
    $sudo rm -f /etc/apt/sources.list.d/brasken-deb-src.sources
  fi
  $sudo apt-get update -qq
elif ! apt-cache showsrc cairo 2>/dev/null | grep -q '^Version:'; then
  $sudo apt-get update -qq
fi

# --- Layout ----------------------------------------------------------------------------------
host=x86_64-w64-mingw32
jobs=$(nproc)
work=$cache/windows-deps-work-$key
rm -rf "$prefix" "$work"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work/src"
started=$(date +%s)
log "building into $prefix"

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig
export PKG_CONFIG_PATH=
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
toolchain=$root/cmake/mingw-w64.cmake
cat > "$work/cross.txt" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[built-in options]
c_args = ['-I$prefix/include']
cpp_args = ['-I$prefix/include']
c_link_args = ['-L$prefix/lib']
cpp_link_args = ['-L$prefix/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF

# Fetches and unpacks one source package, newest version first. Debian's mirrors sometimes
# lack one part of a version (seen: a security update's debian.tar.xz, pixman's .diff.gz);
# then an older version is tried, and last the upstream tarball alone.
fetch() {
  local pkg=$1 dir=$work/src/$1 v versions
  mkdir -p "$dir"
  versions=$(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -Vr | uniq)
  [ -n "$versions" ] || die "apt-cache knows no source package $pkg"
  for v in $versions; do
    if (cd "$dir" && apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1); then
      (cd "$dir" && dpkg-source -x "${pkg}_${v#*:}.dsc" tree >/dev/null) ||
        die "dpkg-source could not unpack $pkg $v in $dir"
      log "$pkg $v"
      echo "$dir/tree"
      return
    fi
  done
  local orig
  orig=$(find "$dir" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | sort | head -n 1)
  [ -n "$orig" ] || die "no source of $pkg could be downloaded"
  mkdir -p "$dir/tree"
  tar -xf "$orig" -C "$dir/tree" --strip-components=1 || die "tar could not unpack $orig"
  log "$pkg: upstream tarball $(basename "$orig") only (Debian's patch is missing on the mirror)"
  echo "$dir/tree"
}

cmake_build() {  # source folder, then CMake options
  local src=$1
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBRASKEN_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >/dev/null
  cmake --build "$src/_build" -j "$jobs" >/dev/null
  cmake --install "$src/_build" >/dev/null
}

meson_build() {  # source folder, then Meson options
  local src=$1
  shift
  meson setup "$src/_build" "$src" --cross-file "$work/cross.txt" --prefix "$prefix" \
    --libdir lib --buildtype release --default-library static --wrap-mode nofallback "$@" >/dev/null
  ninja -C "$src/_build" -j "$jobs" install >/dev/null
}

step() { log "$1 ($(( $(date +%s) - started )) s so far)"; }

# Adds flags to a .pc file's Cflags or Libs.private line (static builds need what the
# libraries' own .pc files leave to DLL import).
pc_add() {  # file, field, text
  sed -i "s|^$2:\(.*\)|$2:\1 $3|" "$1"
  grep -q "^$2:" "$1" || echo "$2: $3" >> "$1"
}

# --- The libraries, in the order they need each other ----------------------------------------
step "zlib: Debian's mingw build (libz-mingw-w64-dev)"

step "libpng"
src=$(fetch libpng1.6)
cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include

step "pixman"
src=$(fetch pixman)
meson_build "$src" -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled

step "FreeType"
src=$(fetch freetype)
meson_build "$src" -Dbrotli=disabled -Dbzip2=disabled -Dharfbuzz=disabled -Dpng=enabled -Dzlib=system

step "HarfBuzz"
src=$(fetch harfbuzz)
meson_build "$src" -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled \
  -Dicu=disabled -Dgraphite=disabled -Dgraphite2=disabled -Dgdi=disabled -Ddirectwrite=disabled \
  -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled -Dfreetype=enabled

step "Cairo"
src=$(fetch cairo)
# A static Cairo has no DllMain to initialise its mutexes; without this the first font face
# waits forever on an uninitialised lock.
cat >> "$src/src/cairo-mutex.c" <<'EOF'

#if CAIRO_MUTEX_IMPL_WIN32
static void _cairo_mutex_static_initialize (void) __attribute__((constructor));
static void _cairo_mutex_static_initialize (void) { CAIRO_MUTEX_INITIALIZE (); }
#endif
EOF
# Debian's patches touch configure.ac and Makefile.am; make the generated files newer so that
# make does not try to rerun an automake that is not installed.
(cd "$src" && touch aclocal.m4 && sleep 1 && touch configure config.h.in &&
  find . -name Makefile.in -exec touch {} + && touch src/cairo-features.h.in 2>/dev/null || true)
(cd "$src" && ./configure -q --host=$host --prefix="$prefix" --enable-static --disable-shared \
  --enable-win32=yes --enable-win32-font=yes --enable-png=yes --enable-ft=yes --enable-fc=no \
  --enable-xlib=no --enable-xlib-xrender=no --enable-xcb=no --enable-quartz=no --enable-gl=no \
  --enable-glesv2=no --enable-glesv3=no --enable-egl=no --enable-glx=no --enable-wgl=no \
  --enable-script=no --enable-ps=no --enable-pdf=no --enable-svg=no --enable-tee=no \
  --enable-xml=no --enable-gobject=no --enable-trace=no --enable-interpreter=no \
  --enable-symbol-lookup=no --disable-gtk-doc --disable-valgrind >/dev/null)
make -C "$src/src" -j "$jobs" >/dev/null
make -C "$src/src" install >/dev/null
for pc in "$prefix"/lib/pkgconfig/cairo*.pc; do
  pc_add "$pc" Cflags -DCAIRO_WIN32_STATIC_BUILD
done
# Its configure adds _FORTIFY_SOURCE, which needs libssp; the win32 surface needs GDI.
pc_add "$prefix/lib/pkgconfig/cairo.pc" Libs.private "-lgdi32 -lmsimg32 -lssp"

step "SDL2"
src=$(fetch libsdl2)
cmake_build "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_AUDIO=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_VULKAN=OFF
# The SDL2main entry point and -mwindows belong to the launcher executable alone; test
# programs are console programs with their own main.
sed -i -e 's/-lmingw32 *-lSDL2main *//' -e 's/ *-mwindows//' -e 's/ *-Dmain=SDL_main//' \
  "$prefix/lib/pkgconfig/sdl2.pc"

step "libzip"
src=$(fetch libzip)
cmake_build "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF \
  -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include
pc_add "$prefix/lib/pkgconfig/libzip.pc" Cflags -DZIP_STATIC
pc_add "$prefix/lib/pkgconfig/libzip.pc" Libs.private "-lbcrypt -ladvapi32"

step "curl"
src=$(fetch curl)
# Schannel: Windows' own TLS and certificate store. Only HTTP and HTTPS are needed.
cmake_build "$src" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF -DCURL_USE_BEARSSL=OFF \
  -DCURL_USE_NSS=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF \
  -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include
# Its .pc names CMake's implicit libraries (a DLL import library among them); these suffice.
sed -i 's|^Libs.private:.*|Libs.private: -lwinmm -lws2_32 -lz -ladvapi32 -lcrypt32 -lbcrypt|' \
  "$prefix/lib/pkgconfig/libcurl.pc"
pc_add "$prefix/lib/pkgconfig/libcurl.pc" Cflags -DCURL_STATICLIB

step "RE2"
src=$(fetch re2)
# The +dfsg tarball leaves out the generated Unicode tables; make them from Debian's
# unicode-data, as Debian's own build does.
if [ ! -f "$src/re2/unicode_groups.cc" ]; then
  grep -q '/usr/share/unicode' "$src/re2/unicode.py" ||
    sed -i 's|^_UNICODE_DIR = .*|_UNICODE_DIR = "/usr/share/unicode"|' "$src/re2/unicode.py"
  make -C "$src" REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc \
    re2/unicode_groups.cc >/dev/null
fi
cmake_build "$src" -DRE2_BUILD_TESTING=OFF
cat > "$prefix/lib/pkgconfig/re2.pc" <<EOF
prefix=$prefix
Name: re2
Description: RE2 is a fast, safe, thread-friendly regular expression engine.
Version: 0.0.0
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
EOF

step "utf8proc"
src=$(fetch utf8proc)
cmake_build "$src" -DUTF8PROC_ENABLE_TESTING=OFF
# Its .pc asks for the DLL form; the static library is declared without dllimport.
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DUTF8PROC_STATIC|' "$prefix/lib/pkgconfig/libutf8proc.pc"

step "FriBidi"
src=$(fetch fribidi)
meson_build "$src" -Ddocs=false
grep -q FRIBIDI_LIB_STATIC "$prefix/lib/pkgconfig/fribidi.pc" ||
  pc_add "$prefix/lib/pkgconfig/fribidi.pc" Cflags -DFRIBIDI_LIB_STATIC

step "GoogleTest"
cp -r /usr/src/googletest "$work/src/googletest"
cmake_build "$work/src/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF

step "nlohmann/json (headers)"
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
[ -f /usr/share/pkgconfig/nlohmann_json.pc ] && cp /usr/share/pkgconfig/nlohmann_json.pc "$prefix/lib/pkgconfig/"

# The licence texts of what is linked into the executable, for the distribution zip.
mkdir -p "$prefix/licences"
for d in "$work"/src/*/tree; do
  pkg=$(basename "$(dirname "$d")")
  [ -f "$d/debian/copyright" ] && cp "$d/debian/copyright" "$prefix/licences/$pkg.txt"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib.txt"
cp /usr/share/doc/googletest/copyright "$prefix/licences/googletest.txt" 2>/dev/null || true
cp /usr/share/doc/nlohmann-json3-dev/copyright "$prefix/licences/nlohmann-json.txt"
# Upstream texts where Debian kept no copyright file (a tarball used without Debian's part).
for pkg in pixman; do
  if [ ! -f "$prefix/licences/$pkg.txt" ]; then
    cp "$work/src/$pkg/tree/COPYING" "$prefix/licences/$pkg.txt"
  fi
done

rm -rf "$work"
touch "$prefix/.complete"
step "done: $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
