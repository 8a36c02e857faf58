# Sourced by the bench scripts.

# require_built BUILD_DIR TARGET...: each target's binary must be in BUILD_DIR (or BUILD_DIR/bench);
# otherwise says how to build them and ends the script.
require_built() {
    local build=$1 target
    shift
    for target in "$@"; do
        [[ -x $build/$target || -x $build/bench/$target ]] || {
            echo "missing $target (cmake --build $build --target $*)" >&2
            exit 1
        }
    done
}
