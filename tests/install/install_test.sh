#!/bin/bash
# The installed programs, as a packager and a user see them. One case per run:
#
#   install_test.sh CASE
#
# CASE:
#   tree              cmake --install into a fresh prefix, then move the prefix: exactly the
#                     expected files, icons of the right sizes with a transparent background
#                     (sets up the others' tree)
#   rpath             no installed program or module carries a run path
#   headless          the moved orvane2 with a key script that snaps draws the same picture,
#                     pixel for pixel, as the build folder's orvane2 with the same script
#   window            the moved orvane2 opens its window on a real X server (its SDL module was
#                     found) and ends on Escape (run under xvfb_run.sh: program_window_test.sh)
#   desktop           desktop-file-validate passes on both installed desktop entries
#   appstream         appstreamcli validate --no-net passes on the installed metadata
#   package           cpack -G DEB makes orvane_VERSION_ARCH.deb (sets up the package cases)
#   package_contents  dpkg-deb: the package holds the expected files (the programs in
#                     /usr/games, where its desktop entries start them), section games, and
#                     dependencies worked out from the binaries
#   lintian           lintian reports no error on the package (its other tags are printed)
#
# Environment (set by tests/install/CMakeLists.txt): ORVANE_BUILD_DIR, ORVANE_INSTALL_WORK,
# ORVANE_VERSION, ORVANE_MODULE_INSTALL_DIR, ORVANE_SAME_PIXELS, ORVANE_XVFB_RUN,
# ORVANE_WINDOW_TEST, CMAKE, CPACK; ORVANE_TEST_OUTPUT: where pictures of a failure are kept.
# Exit: 0 passed, 1 failed, 77 skipped (a tool is missing; the reason is printed).
set -u

case_name=${1:?usage: install_test.sh CASE}
build=${ORVANE_BUILD_DIR:?}
work=${ORVANE_INSTALL_WORK:?}
tree=$work/tree/moved
app=io.github.orvane.Orvane
output=${ORVANE_TEST_OUTPUT:-$PWD}

fail() {
  echo "FAIL ($case_name): $*"
  exit 1
}
skip() {
  echo "SKIP ($case_name): $*"
  exit 77
}
need_tool() {  # TOOL PACKAGE
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (Debian package $2)"
}
need_tree() {
  [ -x "$tree/bin/orvane2" ] || fail "no installed tree in $tree: the case 'tree' did not pass"
}
deb_file() {
  echo "$work/package/orvane_${ORVANE_VERSION}_$(dpkg --print-architecture).deb"
}
need_deb() {
  need_tool dpkg-deb dpkg
  [ -f "$(deb_file)" ] || fail "no package $(deb_file): the case 'package' did not pass"
}

# Every file (and link) an installation holds, relative to its prefix, sorted.
expected_files() {
  local size
  {
    echo bin/orvane
    echo bin/orvane2
    echo "$ORVANE_MODULE_INSTALL_DIR/liborvane_driver_sdl.so"
    echo "share/applications/$app.desktop"
    echo "share/applications/${app}2.desktop"
    for size in 48 64 128 256; do
      echo "share/icons/hicolor/${size}x$size/apps/$app.png"
    done
    echo "share/metainfo/$app.metainfo.xml"
    echo share/man/man6/orvane.6.gz
    echo share/man/man6/orvane2.6.gz
    echo share/doc/orvane/copyright
    echo share/doc/orvane/changelog.gz
  } | LC_ALL=C sort
}

# WIDTH HEIGHT COLOUR-TYPE of a PNG file, from its header.
png_header() {
  od -An -tu1 -j16 -N10 "$1" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8, $10 }'
}

case "$case_name" in
  tree)
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    "${CMAKE:?}" --install "$build" --prefix "$work/tree/first" >"$work/tree/install.log" 2>&1 ||
      { cat "$work/tree/install.log"; fail "cmake --install failed"; }
    mv "$work/tree/first" "$tree" || fail "cannot move the installed tree"
    found=$(cd "$tree" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$found" != "$(expected_files)" ]; then
      diff <(expected_files) <(echo "$found") | sed 's/^</missing:/; s/^>/unexpected:/'
      fail "the installed files are not the expected ones"
    fi
    [ "$(readlink "$tree/share/man/man6/orvane2.6.gz")" = orvane.6.gz ] ||
      fail "orvane2.6.gz is not a link to orvane.6.gz"
    gzip -t "$tree/share/man/man6/orvane.6.gz" || fail "orvane.6.gz is not a gzip file"
    for size in 48 64 128 256; do
      icon=$tree/share/icons/hicolor/${size}x$size/apps/$app.png
      [ "$(png_header "$icon")" = "$size $size 6" ] ||
        fail "$icon is $(png_header "$icon") (width height colour type), not $size $size 6 (RGBA)"
      # The background is transparent, the ship (in the middle) opaque.
      if command -v convert >/dev/null 2>&1; then
        alpha=$(convert "$icon" -format '%[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]' info:)
        [ "$alpha" = "0 1" ] || fail "$icon: corner and middle opacity are $alpha, not 0 1"
      fi
    done
    ;;

  rpath)
    need_tree
    need_tool readelf binutils
    for file in "$tree/bin/orvane" "$tree/bin/orvane2" \
                "$tree/$ORVANE_MODULE_INSTALL_DIR/liborvane_driver_sdl.so"; do
      paths=$(readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)')
      [ -z "$paths" ] || fail "$file keeps a run path: $paths"
    done
    ;;

  headless)
    need_tree
    rm -rf "$work/headless"
    for where in build moved; do
      mkdir -p "$work/headless/$where"
      printf 'hold 5 RIGHT\nhold 8 O\nhold 3 UP\nsnap shot.png\nhold 1 ESC\n' \
        >"$work/headless/$where/keys.txt"
    done
    run() {  # EXECUTABLE FOLDER
      env -u ORVANE_TRACE -u ORVANE_FAILPOINTS -u ORVANE_WINDOWED ORVANE_VIDEO=headless \
        ORVANE_KEYS="$2/keys.txt" timeout -s KILL 30 "$1" >"$2/stdout" 2>"$2/stderr"
      local status=$?
      [ "$status" -eq 0 ] || { cat "$2/stderr"; fail "$1 ended with status $status"; }
      [ -s "$2/shot.png" ] || fail "$1 wrote no snap"
    }
    run "$build/bin/orvane2" "$work/headless/build"
    run "$tree/bin/orvane2" "$work/headless/moved"
    if ! "${ORVANE_SAME_PIXELS:?}" "$work/headless/build/shot.png" "$work/headless/moved/shot.png"
    then
      mkdir -p "$output"
      cp "$work/headless/build/shot.png" "$output/install-headless-build.png"
      cp "$work/headless/moved/shot.png" "$output/install-headless-moved.png"
      fail "the moved orvane2 drew another picture; both are kept in $output/install-headless-*.png"
    fi
    ;;

  window)
    need_tree
    [ ! -e "$tree/bin/liborvane_driver_sdl.so" ] || fail "the module is beside the program"
    exec "${ORVANE_XVFB_RUN:?}" "${ORVANE_WINDOW_TEST:?}" "$tree/bin/orvane2" windowed
    ;;

  desktop)
    need_tree
    need_tool desktop-file-validate desktop-file-utils
    for entry in "$tree/share/applications/$app.desktop" "$tree/share/applications/${app}2.desktop"
    do
      desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
    done
    ;;

  appstream)
    need_tree
    need_tool appstreamcli appstream
    appstreamcli validate --no-net "$tree/share/metainfo/$app.metainfo.xml" ||
      fail "appstreamcli refuses the metadata"
    ;;

  package)
    need_tool dpkg-deb dpkg
    need_tool dpkg-shlibdeps dpkg-dev
    need_tool file file
    rm -rf "$work/package"
    mkdir -p "$work/package"
    "${CPACK:?}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" \
      >"$work/package.log" 2>&1 || { cat "$work/package.log"; fail "cpack failed"; }
    [ -f "$(deb_file)" ] || { ls "$work/package"; fail "cpack made no $(deb_file)"; }
    ;;

  package_contents)
    need_deb
    deb=$(deb_file)
    found=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
    # Debian keeps the games section's programs in /usr/games.
    expected=$(expected_files | sed 's|^bin/|games/|' | LC_ALL=C sort)
    if [ "$found" != "$expected" ]; then
      diff <(echo "$expected") <(echo "$found") | sed 's/^</missing:/; s/^>/unexpected:/'
      fail "the package's files are not the expected ones"
    fi
    dpkg-deb -c "$deb" | grep -q ' ./usr/share/man/man6/orvane2.6.gz -> orvane.6.gz$' ||
      fail "orvane2.6.gz is not a link to orvane.6.gz in the package"
    # Its desktop entries start the programs in /usr/games, whatever the user's PATH.
    mkdir -p "$work/package/entries"
    for program in orvane orvane2; do
      entry=$app${program#orvane}.desktop
      dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/applications/$entry" \
        >"$work/package/entries/$entry" || fail "cannot read $entry from the package"
      exec_line=$(grep '^Exec=' "$work/package/entries/$entry")
      [ "$exec_line" = "Exec=/usr/games/$program" ] ||
        fail "$entry does not start /usr/games/$program: $exec_line"
      if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$work/package/entries/$entry" ||
          fail "desktop-file-validate refuses the package's $entry"
      fi
    done
    dpkg-deb -f "$deb" Package Version Architecture Section Depends Description | sed 's/^/  /'
    [ "$(dpkg-deb -f "$deb" Version)" = "$ORVANE_VERSION" ] ||
      fail "the version is not $ORVANE_VERSION"
    [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the section is not games"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libsdl2-2.0-0 libpng16-16 libx11-6; do
      echo "$depends" | grep -Eq "(^|, )$library( |,|\$)" ||
        fail "the dependencies do not name $library (the binaries need it): $depends"
    done
    ;;

  lintian)
    need_deb
    need_tool lintian lintian
    # Run as root (as CI is), lintian warns that it should not be; that says nothing of the
    # package, so it goes.
    lintian --fail-on error --display-info "$(deb_file)" 2>&1 |
      grep -v 'running with root privileges is not recommended'
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || fail "lintian reports an error (status $status)"
    ;;

  *)
    echo "unknown case \"$case_name\"" >&2
    exit 1
    ;;
esac
echo "PASS ($case_name)"
