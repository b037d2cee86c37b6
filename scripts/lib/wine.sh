# Where Wine lives, and the environment every Wine process of the project runs with.
# Sourced by the scripts and by the generated test runner; LK_WINE and LK_WINESERVER, when set,
# name other programs to run in Wine's place (the test runner's own test does so).
LK_WINE=${LK_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
LK_WINESERVER=${LK_WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

# Wine maps the Unix root to drive Z:.
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }
