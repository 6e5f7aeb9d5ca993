#!/usr/bin/env bash
# Installs the build into a fresh prefix with the README's install line and
# builds programs outside the project against it:
# - the scene loader (load_scene.cpp) through find_package(Orvane), linked
#   statically and shared, and through pkg-config (orvane shared,
#   orvane-static static, both from the one prefix); each loads the stored
#   scenes and must find every item in them;
# - docs/getting-started.md's complete program, with the CMake project and
#   the pkg-config commands exactly as the document writes them, run without
#   LD_LIBRARY_PATH: each prints what the document says it prints.
set -euo pipefail
build="$1"; source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
step() { printf '== %s\n' "$*"; }

# The README's install line, as written, with its build folder (build-run/ or
# build/, the folders its two commands build in) standing for this one and
# HOME for a fresh folder.
step "the README's install line"
readme_install="$(grep -m1 '^cmake --install ' "$source/README.md")" || { echo "no install line in README.md"; exit 1; }
named="$(awk '{print $3}' <<<"$readme_install")"
case "$named" in
  build-run|build) ;;
  *) echo "README.md installs from \"$named\", which neither ./run.sh nor ./test.sh makes"; exit 1 ;;
esac
mkdir -p "$work/home"
HOME="$work/home" bash -c "${readme_install/cmake --install $named /cmake --install \"$build\" }" >/dev/null
prefix="$work/home/orvane"
[ -f "$prefix/lib/pkgconfig/orvane.pc" ] && [ -f "$prefix/lib/pkgconfig/orvane-static.pc" ] || {
  echo "$readme_install installed no pkg-config modules under $prefix"; exit 1; }
# The package must not name the build machine's library paths.
if grep -n '/usr/lib\|/lib/x86_64' "$prefix"/lib/cmake/Orvane/OrvaneTargets*.cmake; then
  echo "the exported targets name absolute library paths"; exit 1
fi
# Headers install under include/orvane/ and are included as <orvane/...>:
# each one compiles on its own with only the prefix's include folder, and
# none of them brings EGL to its users.
step "installed headers: <orvane/...>, each on its own"
include="$prefix/include"
[ -f "$include/orvane/OrvView.h" ] && [ -f "$include/orvane/platform/core/Text.h" ] || {
  echo "headers are not installed under $include/orvane"; exit 1; }
if find "$include" -path '*/detail/*' -o -path '*/desktop/*' -o -path '*/headless/*' | grep .; then
  echo "private headers are installed"; exit 1
fi
headers="$(cd "$include" && find orvane -name '*.h' | sort)"
[ -n "$headers" ]
printf '%s\n' $headers | xargs -P 8 -I{} sh -c \
  'printf "#include <%s>\n" "$1" | g++ -std=c++20 -fsyntax-only -I"$2" -x c++ - || { echo "$1 does not compile on its own"; exit 255; }' \
  sh {} "$include"
if printf '#include <%s>\n' $headers | g++ -std=c++20 -E -H -I"$include" -x c++ - -o /dev/null 2>&1 | grep -i '/EGL/'; then
  echo "an installed header includes EGL"; exit 1
fi

scenes="$source/tests/data/scenes"
load_all() {   # PROGRAM: every stored scene with its item count
  "$1" "$scenes/every_class.xml" 16
  "$1" "$scenes/demo.xml" 5
}
export ORVANE_HEADLESS=1
unset LD_LIBRARY_PATH

step "find_package(Orvane): static and shared"
cmake -S "$source/tests/install" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
load_all "$work/consumer/load_scene_static"
load_all "$work/consumer/load_scene_shared"

step "pkg-config: orvane (shared) and orvane-static, from the same prefix"
pc() { PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config "$@"; }
g++ -std=c++20 "$source/tests/install/load_scene.cpp" -o "$work/pc_shared" \
  $(pc --cflags --libs orvane) -Wl,-rpath,"$(pc --variable=libdir orvane)"
load_all "$work/pc_shared"
ldd "$work/pc_shared" | grep -q 'liborvane\.so' || { echo "orvane did not link the shared library"; exit 1; }
# The shared library lies beside the static one: orvane-static must not take it.
for flags in "" "--static"; do
  g++ -std=c++20 "$source/tests/install/load_scene.cpp" -o "$work/pc_static" $(pc --cflags --libs $flags orvane-static)
  if ldd "$work/pc_static" | grep 'liborvane'; then echo "orvane-static $flags linked the shared library"; exit 1; fi
  load_all "$work/pc_static"
done

step "docs/getting-started.md, as written"
doc="$source/docs/getting-started.md"
example="$work/example"
mkdir -p "$example"
# The page's complete program (the cpp block that starts with
# "// first_scene.cpp:"), the output it shows for it (the first text block),
# its CMake project (the first cmake block after the install heading) and its
# pkg-config command lines (the lines starting with g++).
awk 'b&&/^```$/{exit} b{print} /^```cpp$/{getline l; if (l ~ /^\/\/ first_scene\.cpp:/) {b=1; print l}}' "$doc" >"$example/first_scene.cpp"
awk '/^```text$/{b=1;next} b&&/^```$/{exit} b' "$doc" >"$work/expected"
awk '/^## Building against an installed Orvane/{s=1} s&&/^```cmake/{b=1;next} b&&/^```/{exit} b' "$doc" >"$example/CMakeLists.txt"
command="$(awk '/^## Building against an installed Orvane/{s=1} s&&/^g\+\+ /{print; exit}' "$doc")"
static_command="$(awk '/^## Building against an installed Orvane/{s=1} s&&/^g\+\+ .*orvane-static/{print; exit}' "$doc")"
[ -s "$example/first_scene.cpp" ] || { echo "no first_scene.cpp block in $doc"; exit 1; }
[ -s "$work/expected" ] || { echo "no text block with the program's output in $doc"; exit 1; }
[ -s "$example/CMakeLists.txt" ] || { echo "no cmake block in $doc"; exit 1; }
[ -n "$command" ] || { echo "no g++ command in $doc"; exit 1; }
[ -n "$static_command" ] || { echo "no orvane-static command in $doc"; exit 1; }
# The build compiled the same text (docs/examples takes it from the page).
cmp "$example/first_scene.cpp" "$build/docs/examples/first_scene.cpp" || {
  echo "the build's first_scene.cpp is not the page's program"; exit 1; }
cmake -S "$example" -B "$example/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$example/build" >/dev/null
# Each build runs in a folder of its own and prints what the page says.
expect_output() {   # PROGRAM
  local run="$work/run-$(basename "$1")" status=0
  mkdir -p "$run"
  (cd "$run" && "$1" >"$work/stdout" 2>"$work/stderr") || status=$?
  [ $status -eq 0 ] && cmp -s "$work/stdout" "$work/expected" && [ -s "$run/first_scene.png" ] || {
    echo "$1: exit status $status, printed:"; cat "$work/stdout"; echo "said:"; cat "$work/stderr"; exit 1; }
}
expect_output "$example/build/first_scene"
(cd "$example" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" bash -c "$command")
expect_output "$example/first_scene"
(cd "$example" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" bash -c "$static_command")
if ldd "$example/first_scene-static" | grep liborvane; then echo "$static_command linked the shared library"; exit 1; fi
expect_output "$example/first_scene-static"

# The Python package, when built: installed into the prefix's site-packages,
# imported from there by the interpreter it was built for (not from the build).
if [ -f "$build/python/orvane/__init__.py" ]; then
  step "the Python package from the prefix"
  site="$(sed -n 's/^ORVANE_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")"
  python="$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")"
  (cd "$work" && PYTHONPATH="$prefix/$site" "$python" -c "import orvane" &&
   PYTHONPATH="$prefix/$site" "$python" - "$prefix" <<'PY'
import sys, orvane
assert orvane.__file__.startswith(sys.argv[1]), orvane.__file__
root = orvane.Node()
root.add(orvane.Sphere())
assert orvane.render(root, 16, 16)[:, :, :3].max() > 0
PY
  ) || { echo "the installed Python package does not import from $prefix/$site"; exit 1; }
fi
echo "installed package builds and runs"
