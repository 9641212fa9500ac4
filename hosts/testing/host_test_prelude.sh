# Sourced by the hosts' test scripts once they have taken NAME off their
# arguments: gives the test an empty work folder of its own under $WORK and
# enters it, and defines host, which runs a host program (gst-launch-1.0,
# gst-inspect-1.0, lv2apply, lv2info, aplay) in the AddressSanitizer builds
# with the runtime preloaded and leak detection on (HOST_PRELOAD and the
# HOST_*SAN_OPTIONS of HostTests.cmake), and plainly otherwise.
work=$WORK/$name
rm -rf "$work"
mkdir -p "$work"
cd "$work"

host() {
  if [[ -n ${HOST_PRELOAD:-} ]]; then
    LD_PRELOAD=$HOST_PRELOAD ASAN_OPTIONS=$HOST_ASAN_OPTIONS LSAN_OPTIONS=$HOST_LSAN_OPTIONS "$@"
  else
    "$@"
  fi
}
