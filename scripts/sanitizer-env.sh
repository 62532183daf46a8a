# Options of the sanitizer runtimes for the fuzz targets (sourced, not run); the asan preset in
# CMakePresets.json sets the same for its builds and tests. Leak checking stays on.
# intercept_tls_get_addr=0: clang 14's leak checker records the dynamic TLS blocks of the image
# plugins Qt loads from what __tls_get_addr returns, and with this glibc one such record is not an
# address: its tracer crashed at exit ("Tracer caught signal 11") after a test had passed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
