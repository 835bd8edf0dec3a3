#!/usr/bin/env bash
# tools/install-deps.sh waits for a lock of apt's that another package manager run holds, whichever lock it is,
# and then goes on. The script runs for real against an apt and dpkg state of the test's own: dpkg-query (through
# DPKG_ADMINDIR) sees none of the packages, apt (through APT_CONFIG) sees every one installed that this machine
# has, with no package source. So the script's update reads nothing and its install has nothing to do: neither
# touches the machine's packages, lists or network. For each lock, a holder takes it as apt and dpkg do (an
# fcntl lock on the lock file) before the script starts and lets go once the script says it waits for it; the
# script must then end well.
# Exit 77 (skipped) without root, apt, dpkg-query or perl, or when this machine lacks some of the packages.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/install-deps.sh"

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the script installs as root (or through sudo); this test runs it as root only"
for tool in apt-get dpkg-query perl; do command -v "$tool" >/dev/null || skip "no $tool here"; done

sandbox=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$sandbox"
}
trap cleanup EXIT
mkdir -p "$sandbox"/{seen,dpkg,lists/partial,cache/archives/partial,state,log} \
         "$sandbox"/etc/{apt.conf.d,preferences.d,sources.list.d,trusted.gpg.d}
: >"$sandbox/seen/status"
cp /var/lib/dpkg/status "$sandbox/dpkg/status"
: >"$sandbox/etc/sources.list"
cat >"$sandbox/apt.conf" <<EOF
Dir::Etc "$sandbox/etc/";
Dir::Etc::main "/dev/null";
Dir::Etc::parts "$sandbox/etc/apt.conf.d/";
Dir::Etc::sourcelist "$sandbox/etc/sources.list";
Dir::Etc::sourceparts "$sandbox/etc/sources.list.d/";
Dir::State "$sandbox/state/";
Dir::State::lists "$sandbox/lists/";
Dir::State::status "$sandbox/dpkg/status";
Dir::Cache "$sandbox/cache/";
Dir::Log "$sandbox/log/";
EOF
export APT_CONFIG="$sandbox/apt.conf" DPKG_ADMINDIR="$sandbox/seen"

# Without a lock held: every package is "installed" by apt, with nothing to do.
if ! out=$("$script" 2>&1); then
  grep -q "Unable to locate package" <<<"$out" && skip "this machine lacks some of the packages (run the script first)"
  echo "the script failed with no lock held:"
  echo "$out"
  exit 1
fi
grep -q "^Installing: " <<<"$out" || { echo "the script found nothing to install: $out"; exit 1; }

# An fcntl lock on the file, held until its standard input ends.
hold='use Fcntl qw(F_SETLK F_WRLCK SEEK_SET O_RDWR O_CREAT); use IO::Handle;
      sysopen(my $fh, $ARGV[0], O_RDWR | O_CREAT) or die "open: $!";
      my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
      fcntl($fh, F_SETLK, $lock) or die "lock: $!";
      print "held\n"; STDOUT->flush; 1 while <STDIN>;'

failures=0
for lock in lists/lock dpkg/lock-frontend dpkg/lock cache/archives/lock; do
  path="$sandbox/$lock"
  rm -f "$sandbox/release" "$sandbox/said"
  mkfifo "$sandbox/release" "$sandbox/said"
  perl -e "$hold" "$path" <"$sandbox/release" >"$sandbox/said" &
  holder=$!
  exec {release}>"$sandbox/release"
  read -r said <"$sandbox/said" || true
  [ "$said" = held ] || { echo "$lock: the holder could not take the lock"; exit 1; }
  log="$sandbox/log/$(basename "$lock").out"
  "$script" >"$log" 2>&1 {release}>&- &
  run=$!
  # The script names the held lock once it waits for it; one that gives up at once ends with an error.
  waited=no
  for _ in $(seq 600); do
    if grep -q "Could not get lock $path" "$log"; then waited=yes; break; fi
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  exec {release}>&-
  wait "$holder" || true
  holder=
  status=0
  wait "$run" || status=$?
  if [ "$waited" = yes ] && [ "$status" -eq 0 ]; then
    echo "$lock: held by another run, waited for, then installed"
  else
    echo "$lock: FAILED (named the lock: $waited, exit $status):"
    sed 's/^/  /' "$log"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
