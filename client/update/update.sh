#!/usr/bin/env bash
# Installs an unpacked update of Veltrane once the running program has ended, then starts the
# new program. The program starts a copy of this script from its private work folder:
#
#   update.sh <script copy> <log file> <process id> <program folder> <unpacked folder> [arguments...]
#
# It waits for the process to end, swaps the program folder for the unpacked one (putting the
# old one back when that fails), starts <program folder>/Veltrane by absolute path with the
# remaining arguments, and removes the old folder and the work folder. Every step is logged.
set -u

logfile=/dev/null

log() {
    printf '%(%Y-%m-%d %H:%M:%S)T update.sh: %s\n' -1 "$*" >>"$logfile" 2>/dev/null || true
}

start_program() {
    local program="$1/Veltrane"
    shift
    if [ -x "$program" ]; then
        log "starting $program"
        "$program" "$@" </dev/null >/dev/null 2>&1 &
    else
        log "FAIL no program at $program"
    fi
}

main() {
    if [ "$#" -lt 5 ]; then
        echo "usage: update.sh <script copy> <log file> <process id> <program folder> <unpacked folder> [arguments...]" >&2
        return 2
    fi
    local script="$1" pid="$3" root="$4" unpacked="$5"
    if [ -n "$2" ] && [ ! -d "$2" ]; then
        logfile="$2"
    fi
    shift 5
    local workdir="${script%/*}"
    local staged="$root.update.$$" old="$root.previous.$$"

    log "waiting for process $pid to end"
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
    done

    log "installing $unpacked into $root"
    rm -rf -- "$staged"
    if ! mv -- "$unpacked" "$staged"; then
        log "FAIL cannot move $unpacked beside $root"
        rm -rf -- "$staged" "$workdir"
        start_program "$root" "$@"
        return 1
    fi
    sync
    if ! mv -- "$root" "$old"; then
        log "FAIL cannot move $root aside"
        rm -rf -- "$staged" "$workdir"
        start_program "$root" "$@"
        return 1
    fi
    if ! mv -- "$staged" "$root"; then
        log "FAIL cannot move the new folder to $root; putting the old one back"
        mv -- "$old" "$root" || log "FAIL cannot put $old back"
        rm -rf -- "$staged" "$workdir"
        start_program "$root" "$@"
        return 1
    fi
    touch -- "$root"
    sync
    start_program "$root" "$@"
    rm -rf -- "$old" "$workdir"
    log "done"
}

# Parsed in full before it runs: the script's own copy is removed with the work folder.
main "$@"
