# Sourced by the scripts that build with AddressSanitizer (with $here set to the clone):
# configures the one clang tree that serves both the AddressSanitizer and
# UndefinedBehaviorSanitizer tests (scripts/asan-test) and the libFuzzer targets
# (scripts/fuzz-test, scripts/fuzz-long). Their libraries are the same objects, so they are
# compiled once, with libFuzzer's coverage, which costs the tests little; clang compiles
# sanitized code in little more than half the time GCC takes. Warnings stay errors in the
# default GCC build only, as clang warns about other things. Nothing here is measured, so
# the benchmarks are left out.
configure_sanitize_address_tree() {  # BUILD_DIR
  CC=clang CXX=clang++ cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNIVRA_SANITIZE_ADDRESS=ON -DNIVRA_FUZZ=ON -DNIVRA_WERROR=OFF -DNIVRA_DEBUG_INFO=lines \
    -DNIVRA_BUILD_BENCHMARKS=OFF
}
