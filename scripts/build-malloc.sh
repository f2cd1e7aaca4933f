# Sourced by the scripts that build (configure.sh, test.sh). build_malloc runs a build with its
# compilers and linkers asking glibc's malloc for transparent huge pages (where the kernel gives
# them on request): a clean build of the tree took 15 % less processor time, with fewer page
# faults and TLB misses. Only the builds: the programs and the tests run with the default
# malloc, as users run them.
build_malloc() {
  GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" "$@"
}
