#!/usr/bin/env bash
# Checks that the source folders are layers: a folder includes and links only folders below it.
# Bottom to top: platform util sql cds ui db install update uninstall app.
# Prints every include or library dependency that runs up a layer and exits 1 when there is one.
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(platform util sql cds ui db install update uninstall app)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

faults=0
for folder in "${layers[@]}"; do
    own=${rank[$folder]}
    sources=("$root/$folder"/*.cpp "$root/$folder"/*.h)
    # Includes of the folder's own sources: "layer/...".
    while IFS=: read -r file line text; do
        used=$(sed -E 's/^#include "([a-z]+)\/.*/\1/' <<<"$text")
        [[ -n ${rank[$used]+x} ]] || continue
        if ((rank[$used] > own)); then
            echo "$file:$line: $folder includes $used, a layer above it"
            faults=1
        fi
    done < <(((${#sources[@]})) && grep -Hn '^#include "[a-z]*/' "${sources[@]}" | sed "s#^$root/##")
    # Libraries the folder's library links: korv_<layer>.
    for lib in $(grep -o 'korv_[a-z]*' "$root/$folder/CMakeLists.txt" | sort -u); do
        used=${lib#korv_}
        [[ -n ${rank[$used]+x} ]] || continue
        if ((rank[$used] > own)); then
            echo "$folder/CMakeLists.txt: korv_$folder links $lib, a layer above it"
            faults=1
        fi
    done
done
if ((faults)); then exit 1; fi
echo "layers: ${layers[*]}"
