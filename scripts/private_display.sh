# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the benchmark and sanitizer scripts: a work folder of their own,
# a private X server, OpenAL Soft's null backend, and both cleaned up at exit.
#
#   private_display NAME SCREEN [NUMBER]
#       e.g. private_display korvane-bench 1024x768, or ... 1024x768 57 for :57
#
# sets `work` (the folder), DISPLAY and ALSOFT_CONF. Without NUMBER (or with
# an empty one) the server takes the first display number that is free.
private_display() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")"
    xvfb_pid=""
    trap 'close_private_display' EXIT
    local number="${3:-}"
    if [[ -n "$number" && ! "$number" =~ ^[0-9]+$ ]]; then
        echo "not a display number: $number" >&2
        exit 1
    fi
    # The server names its display once it accepts clients.
    exec 3> >(cat >"$work/display")
    Xvfb ${number:+":$number"} -displayfd 3 -screen 0 "$2x24" -nolisten tcp -noreset \
        +extension GLX >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do
        [[ -s "$work/display" ]] && break
        # A server that ended (its display taken) names none.
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || { echo "Xvfb did not start${number:+ on :$number}" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    printf '[general]\ndrivers=null\n' >"$work/alsoft.conf"
    export ALSOFT_CONF="$work/alsoft.conf"
}

close_private_display() {
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "${work:?}"
}
