# Options of the sanitizer runtimes for the fuzz targets (sourced, not run); the asan preset in
# CMakePresets.json sets the same for its builds and tests. Leak checking stays on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
