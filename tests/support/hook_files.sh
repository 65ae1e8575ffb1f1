# shellcheck shell=bash
# The hook's files of boot/ as an install writes them, for the tests that run them
# without installing: the conffile of if-pre-up.d, the hook and the unit's program that
# it hands on to, and the functions those two source. Sourced by a test script.

# configure_hook_files SOURCE_DIR OUT_DIR LIBEXEC_DIR SBIN_DIR READ_CONF RUN_DIR WORDS:
# writes ifupdown-conffile, ifupdown-hook, unit and hook-lib.sh into OUT_DIR, naming
# LIBEXEC_DIR as where the last three are (OUT_DIR itself, or where OUT_DIR is in a VM's
# root) and the rest as given.
configure_hook_files() {
    local file
    for file in ifupdown-conffile ifupdown-hook unit hook-lib.sh; do
        sed -e "s|@WANTOOLS_LIBEXEC_DIR@|$3|g" -e "s|@WANTOOLS_SBIN_DIR@|$4|g" \
            -e "s|@WANTOOLS_READ_CONF@|$5|g" -e "s|@WANTOOLS_RUN_DIR@|$6|g" \
            -e "s|@WANTOOLS_WORDS@|$7|g" "$1/boot/$file.in" >"$2/$file" || return
    done
    chmod +x "$2/ifupdown-conffile" "$2/ifupdown-hook" "$2/unit"
}
