#!/usr/bin/env bash
# tools/install-deps.sh waits for a lock of apt's that another package manager run holds, whichever lock it is,
# and then goes on; it waits no longer than it says, shows apt's errors as apt writes them, and leaves nothing
# behind when it is interrupted. The script runs for real against an apt and dpkg state of the test's own: dpkg-query (through
# DPKG_ADMINDIR) sees none of the packages, apt (through APT_CONFIG) sees every one installed that this machine
# has, with no package source. So the script's update reads nothing and its install has nothing to do: neither
# touches the machine's packages, lists or network. For each lock, a holder takes it as apt and dpkg do (an
# fcntl lock on the lock file) before the script starts and lets go once the script says it waits for it; the
# script must then end well, having written apt's own lines once however often apt was tried again.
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
# How often apt says it reads the package lists in a run that waits for nothing: a run that waits says it no
# more often, however often it tries again.
reads=$(grep -c "^Reading package lists" <<<"$out" || true)

# An fcntl lock on the file, held until its standard input ends.
hold='use Fcntl qw(F_SETLK F_WRLCK SEEK_SET O_RDWR O_CREAT); use IO::Handle;
      sysopen(my $fh, $ARGV[0], O_RDWR | O_CREAT) or die "open: $!";
      my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
      fcntl($fh, F_SETLK, $lock) or die "lock: $!";
      print "held\n"; STDOUT->flush; 1 while <STDIN>;'

# Takes the lock of file $1 of the sandbox, as another run would, until let_go.
take() {
  rm -f "$sandbox/release" "$sandbox/said"
  mkfifo "$sandbox/release" "$sandbox/said"
  perl -e "$hold" "$sandbox/$1" <"$sandbox/release" >"$sandbox/said" &
  holder=$!
  exec {release}>"$sandbox/release"
  read -r said <"$sandbox/said" || true
  [ "$said" = held ] || { echo "$1: the holder could not take the lock"; exit 1; }
}
let_go() {
  exec {release}>&-
  wait "$holder" || true
  holder=
}
# True once text $1 is in file $2, waited for (a minute at most) while process $3 lives.
await() {
  for _ in $(seq 600); do
    grep -qF -- "$1" "$2" && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF -- "$1" "$2"
}

failures=0
# The run of the script in $run, whose output is $log, never said it waits: the lock goes, and the failure
# is told with what the script said.
never_announced() {
  let_go
  wait "$run" || true
  echo "FAILED: no wait was announced:"
  sed 's/^/  /' "$log"
  failures=$((failures + 1))
}

for lock in lists/lock dpkg/lock-frontend dpkg/lock cache/archives/lock; do
  path="$sandbox/$lock"
  take "$lock"
  log="$sandbox/log/$(basename "$lock").out"
  "$script" >"$log" 2>&1 {release}>&- &
  run=$!
  # The script names the held lock once it waits for it; one that gives up at once ends with an error.
  waited=no
  await "Could not get lock $path" "$log" "$run" && waited=yes
  # Held a little longer, so that a run apt refuses is tried again at least once.
  sleep 3
  let_go
  status=0
  wait "$run" || status=$?
  said=$(grep -c "^Reading package lists" "$log" || true)
  if [ "$waited" = yes ] && [ "$status" -eq 0 ] && [ "$said" -eq "$reads" ]; then
    echo "$lock: held by another run, waited for, then installed, apt's lines written once"
  else
    echo "$lock: FAILED (named the lock: $waited, exit $status, package lists read $said times, not $reads):"
    sed 's/^/  /' "$log"
    failures=$((failures + 1))
  fi
done

# The wait it announces is the most it waits, however the holders take turns. Every apt-get the script runs
# goes on to the real one through a stand-in that notes when it started and how long it may wait for dpkg's
# locks. The package lists are held a few seconds past the announcement: no apt-get after it may then wait
# past the time announced (a second of rounding either way).
real_apt=$(command -v apt-get)
mkdir -p "$sandbox/bin"
cat >"$sandbox/bin/apt-get" <<END
#!/bin/sh
for a in "\$@"; do
  case "\$a" in DPkg::Lock::Timeout=*) echo "\$(date +%s) \${a#*=}" >>"$sandbox/calls" ;; esac
done
exec "$real_apt" "\$@"
END
chmod +x "$sandbox/bin/apt-get"
: >"$sandbox/calls"
take lists/lock
log="$sandbox/log/announced.out"
PATH="$sandbox/bin:$PATH" "$script" >"$log" 2>&1 {release}>&- &
run=$!
if await "Waiting for that run to end (at most " "$log" "$run"; then
  told=$(date +%s)
  announced=$(sed -n 's/.*(at most \([0-9]*\) s)\.$/\1/p' "$log" | head -n 1)
  sleep 4
  let_go
  status=0
  wait "$run" || status=$?
  late=$(awk -v told="$told" -v end=$((told + announced + 2)) '$1 >= told && $1 + $2 > end' "$sandbox/calls")
  if [ "$status" -eq 0 ] && [ -z "$late" ]; then
    echo "a wait of $announced s announced: no apt-get after it may wait longer"
  else
    echo "FAILED: a wait of $announced s announced at $told; exit $status; apt-get runs (start, seconds they may" \
         "wait for dpkg) that end past it:"
    sed 's/^/  /' <<<"$late"
    sed 's/^/  /' "$log"
    failures=$((failures + 1))
  fi
else
  never_announced
fi

# apt's errors are shown as apt writes them, not when its run is over: apt's own hook before an update writes a
# line on its error output and holds the update until the line is seen (two minutes at most).
cat >"$sandbox/hook.sh" <<END
echo "install-deps-test: said while apt runs" >&2
i=0
while [ ! -e "$sandbox/line-seen" ] && [ \$i -lt 1200 ]; do sleep 0.1; i=\$((i + 1)); done
END
{ cat "$sandbox/apt.conf"; echo "APT::Update::Pre-Invoke { \"sh $sandbox/hook.sh\"; };"; } >"$sandbox/hook.conf"
log="$sandbox/log/hook.out"
APT_CONFIG="$sandbox/hook.conf" "$script" >"$log" 2>&1 &
run=$!
shown=no
await "said while apt runs" "$log" "$run" && shown=yes
touch "$sandbox/line-seen"
status=0
wait "$run" || status=$?
if [ "$shown" = yes ] && [ "$status" -eq 0 ]; then
  echo "an error line of apt's shown while apt runs"
else
  echo "FAILED: apt's error line shown while it runs: $shown; exit $status:"
  sed 's/^/  /' "$log"
  failures=$((failures + 1))
fi

# Interrupted while it waits, as Ctrl-C does (the whole process group), it leaves nothing in the temporary
# folder.
mkdir -p "$sandbox/tmp"
take lists/lock
log="$sandbox/log/interrupted.out"
set -m
TMPDIR="$sandbox/tmp" "$script" >"$log" 2>&1 {release}>&- &
run=$!
set +m
if await "Waiting for that run to end" "$log" "$run"; then
  kill -INT -- "-$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  let_go
  left=$(ls -A "$sandbox/tmp")
  if [ -z "$left" ]; then
    echo "interrupted while it waits: nothing left in the temporary folder"
  else
    echo "FAILED: interrupted while it waits, it left in the temporary folder: $left"
    failures=$((failures + 1))
  fi
else
  never_announced
fi
exit $((failures > 0))
