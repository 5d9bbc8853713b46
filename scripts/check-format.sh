#!/usr/bin/env bash
# Checks every tracked .cpp and .h file against the repository's .clang-format and names each file
# that differs. Fails when any does; `clang-format -i <file>` puts one right.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format > /dev/null || { echo "clang-format is missing: scripts/install-deps.sh installs it."; exit 1; }

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi

# One clang-format per file, as many at once as there are cores; each prints the file it rejects.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -r -P "$(nproc)" -I{} sh -c 'clang-format --dry-run -Werror "$1" > /dev/null 2>&1 || echo "$1"' _ {} | sort)

if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "These files are not formatted as .clang-format says (run clang-format -i on them):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "format: ${#files[@]} files checked"
