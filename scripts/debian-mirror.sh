#!/usr/bin/env bash
# Prints the Debian mirror this machine's apt sources name, for the scripts that fetch from
# Debian themselves (debootstrap, a source package): the first entry, in the order apt reads
# them (sources.list, then sources.list.d/*.list and *.sources by name; one-line and deb822
# forms), of type deb with the component main and a suite of Debian's own (the release this
# machine runs, by its code name or as stable, testing, ..., with or without -updates or
# -backports). Entries of security updates only, disabled ones and other archives are passed
# over. Without one it names the file to add it to and fails.
# Usage: scripts/debian-mirror.sh [ROOT]   (ROOT: the system whose sources are read; default /)
set -euo pipefail
root=${1:-}
root=${root%/}
apt_dir=$root/etc/apt

os_release=$root/etc/os-release
[ -e "$os_release" ] || os_release=$root/usr/lib/os-release
codename=$(awk -F= '$1 == "VERSION_CODENAME" { gsub(/["'"'"']/, "", $2); print $2 }' "$os_release" 2>/dev/null || true)

sources=()
[ ! -f "$apt_dir/sources.list" ] || sources+=("$apt_dir/sources.list")
for file in "$apt_dir"/sources.list.d/*; do
    case $file in *.list | *.sources) [ ! -f "$file" ] || sources+=("$file") ;; esac
done

mirror=
if [ ${#sources[@]} -gt 0 ]; then
    mirror=$(awk -v codename="$codename" '
        # A release or its updates or backports; its security updates are not a mirror.
        function debian_suite(suite, base) {
            base = suite
            sub(/-(updates|backports|proposed-updates)$/, "", base)
            return base != "" && (base == codename || base ~ /^(oldoldstable|oldstable|stable|testing|unstable|sid)$/)
        }
        # The entry is one of Debian'"'"'s: type deb, component main, one of Debian'"'"'s suites.
        function consider(types, uris, suites, components,    n, i, list, found) {
            if (mirror != "" || (" " types " ") !~ / deb / || (" " components " ") !~ / main /) return
            n = split(suites, list, " ")
            for (i = 1; i <= n; i++) if (debian_suite(list[i])) found = 1
            if (!found) return
            n = split(uris, list, " ")
            for (i = 1; i <= n; i++) {
                if (list[i] ~ /^(https?|ftp|file):/) { mirror = list[i]; sub(/\/+$/, "", mirror); return }
            }
        }
        function end_stanza() {
            if (field["enabled"] !~ /^[[:space:]]*no[[:space:]]*$/)
                consider(field["types"], field["uris"], field["suites"], field["components"])
            delete field
            last = ""
        }
        FNR == 1 { if (deb822) end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
        deb822 && /^#/ { next }
        deb822 && /^[[:space:]]*$/ { end_stanza(); next }
        deb822 && /^[[:space:]]/ { if (last != "") field[last] = field[last] " " $0; next }
        deb822 {
            name = tolower(substr($0, 1, index($0, ":") - 1))
            field[name] = substr($0, index($0, ":") + 1)
            gsub(/[[:space:]]+/, " ", field[name])
            last = name
            next
        }
        {
            sub(/#.*/, "")
            gsub(/\[[^]]*\]/, "")
            if (NF < 3) next
            components = ""
            for (i = 4; i <= NF; i++) components = components " " $i
            consider($1, $2, $3, components)
        }
        END { if (deb822) end_stanza(); print mirror }' "${sources[@]}")
fi

if [ -z "$mirror" ]; then
    to_edit=$apt_dir/sources.list.d/debian.sources
    [ -f "$to_edit" ] || [ ! -f "$apt_dir/sources.list" ] || to_edit=$apt_dir/sources.list
    echo "debian-mirror: no Debian mirror in the apt sources (${sources[*]:-none}): add an entry of" \
        "type deb for ${codename:-this release} with the component main to $to_edit" >&2
    exit 1
fi
echo "$mirror"
