#!/bin/sh
# Installation and packaging: what `cmake --install` puts where, the manual page lint, and
# the Debian package's contents and fields. Usage: check.sh CMAKE CPACK BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) after the first two checks when dpkg-deb is missing.
set -u
cmake=$1 cpack=$2 build=$3 src=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/rostra-ship.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Lists the plain files and links of a tree listing ("./path"), one a line, sorted.
files_of() { sed -n 's|^\./||p' | sort; }

# 1. A staged install: the programs in bin, the manual pages gzipped in share/man/man1,
#    nothing outside bin and share/man (the package's doc files stay out of a plain install).
DESTDIR="$work/root" "$cmake" --install "$build" --prefix /opt/rs >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
(cd "$work/root/opt/rs" && find . ! -type d) | files_of >"$work/installed"
for f in bin/rostra bin/rostram bin/rostra-tool share/man/man1/rostra.1.gz share/man/man1/rostram.1.gz \
  share/man/man1/rostra-tool.1.gz; do
  grep -qx "$f" "$work/installed" || fail "install: $f missing"
done
stray=$(grep -v -e '^bin/' -e '^share/man/man1/' "$work/installed")
[ -z "$stray" ] || fail "install: unexpected files: $stray"
for p in rostra rostram rostra-tool; do
  [ -x "$work/root/opt/rs/bin/$p" ] || fail "install: bin/$p not executable"
done
# The installed program runs: a name of 41 characters gives its message and exit code 2.
out=$("$work/root/opt/rs/bin/rostra" 12345678901234567890123456789012345678901 </dev/null 2>&1)
rc=$?
[ $rc = 2 ] && [ "$out" = "File name too long. (Max 40 ch)" ] || fail "installed rostra: rc $rc, '$out'"
# rostram's page points at rostra's, which lies beside it.
[ "$(gzip -dc "$work/root/opt/rs/share/man/man1/rostram.1.gz")" = ".so man1/rostra.1" ] ||
  fail "rostram.1 is not a link to rostra.1"
gzip -dc "$work/root/opt/rs/share/man/man1/rostra.1.gz" | cmp -s - "$src/doc/rostra.1" ||
  fail "installed rostra.1 differs from doc/rostra.1"

# 2. The manual pages render without a single warning.
for page in rostra.1 rostra-tool.1; do
  lint=$(LC_ALL=C.UTF-8 MANROFFSEQ='' groff -ww -z -man "$src/doc/$page" 2>&1)
  [ -z "$lint" ] || fail "groff -ww $page: $lint"
  if command -v man >/dev/null; then
    lint=$(man --warnings -l "$src/doc/$page" 2>&1 >/dev/null)
    [ -z "$lint" ] || fail "man --warnings $page: $lint"
  fi
done

# 3. The Debian package.
command -v dpkg-deb >/dev/null || { echo "SKIP: no dpkg-deb, package not checked"; exit 77; }
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
set -- "$work"/pkg/rostra_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "cpack made no rostra_*.deb"
deb=$1
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c"
awk '{print $6}' "$work/contents" | grep -v '/$' | files_of >"$work/packed"
for f in usr/bin/rostra usr/bin/rostram usr/bin/rostra-tool usr/share/man/man1/rostra.1.gz \
  usr/share/man/man1/rostram.1.gz usr/share/man/man1/rostra-tool.1.gz usr/share/doc/rostra/copyright \
  usr/share/doc/rostra/changelog.gz; do
  grep -qx "$f" "$work/packed" || fail "package: $f missing"
done
stray=$(grep -v -e '^usr/bin/' -e '^usr/share/man/man1/' -e '^usr/share/doc/rostra/' "$work/packed")
[ -z "$stray" ] || fail "package: unexpected files: $stray"
bad=$(awk '$2 != "root/root"' "$work/contents")
[ -z "$bad" ] || fail "package: files not owned by root: $bad"
for f in usr/bin/rostra usr/bin/rostram usr/bin/rostra-tool; do
  grep -q "^-rwxr-xr-x .* \./$f\$" "$work/contents" || fail "package: $f is not mode 0755"
done
grep -q '^-rw-r--r-- .* \./usr/share/man/man1/rostra\.1\.gz$' "$work/contents" ||
  fail "package: rostra.1.gz is not mode 0644"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rostra ] || fail "package name: $(field Package)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
for dep in libncursesw6 libtinfo6; do
  field Depends | grep -q "\\b$dep\\b" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Suggests)" = cups-client ] || fail "Suggests: $(field Suggests)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Section)" ] || fail "Maintainer or Section missing"
exit 0
