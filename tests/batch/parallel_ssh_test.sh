#!/usr/bin/env bash
# The manual's GNU parallel recipe over ssh, run for real: an sshd of the
# test's own on 127.0.0.1 with throw-away host and user keys, for a second,
# unprivileged account with a home of its own; the manual's command runs
# with --sshlogin for that account and for this machine, and the folder it
# brings back must hold the very files one local run makes, some of them
# made by the other account.
#   tests/batch/parallel_ssh_test.sh TOOL MANUAL
# Exits with 77 (skipped) and the reason where that cannot be set up.
set -euo pipefail
tool=$(realpath "$1")
manual=$2
account=dapplix-ssh-test
marker="dapplix-batch parallel over ssh test"
host=dapplix-remote

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

[[ $(id -u) -eq 0 ]] || skip "needs root to create the second account"
PATH=$PATH:/usr/sbin:/sbin
for command in sshd ssh ssh-keygen parallel rsync useradd userdel flock timeout; do
  command -v "$command" >/dev/null ||
    skip "no $command here (scripts/install-deps test brings openssh-server, parallel and rsync)"
done

# The command as the manual gives it, its sshlogins replaced by the other
# account (two jobs at a time) and this machine (one).
recipe=$(awk '/^parallel --sshlogin/ { found = 1 } found { print } found && !/\\$/ { exit }' \
  "$manual")
[[ $recipe == *"--sshlogin 8/alpha,8/beta,: "* ]] ||
  fail "the manual has no 'parallel --sshlogin 8/alpha,8/beta,: ...' command to run"
recipe=${recipe//$'\\\n'/}
recipe=${recipe/--sshlogin 8\/alpha,8\/beta,: /--sshlogin 2/$host,1/: }
# Each job's log line names the sshlogin it ran on.
recipe=${recipe/#parallel /parallel --joblog jobs.log }
# One local run of the same steps over every picture.
job=$(sed -n "s/.*'\(mkdir -p out && dapplix-batch .* -O out {}\)' ::: .*/\1/p" <<<"$recipe")
[[ -n $job ]] || fail "the manual's command runs no 'mkdir -p out && dapplix-batch ... -O out {}'"
one_run=${job#mkdir -p out && }
one_run=${one_run/% -O out \{\}/ -O reference scans/*.bmp}
[[ $one_run == *" -O reference scans/*.bmp" ]] || fail "cannot make one local run of '$job'"

# One run of this test at a time on the machine: the account is the same
# for all, and a second run waits for the first.
lock_folder=/run/lock
[[ -d $lock_folder ]] || lock_folder=/tmp
exec 9>"$lock_folder/dapplix-ssh-test.lock"
flock -w 100 9 || skip "another run of this test kept the lock for 100 s"

work=$(mktemp -d)
sshd_pid=
# Only the account this test made, known by its comment, is ever removed.
remove_account() {
  [[ $(getent passwd "$account" | cut -d: -f5) == "$marker" ]] || return 0
  # A session that is still closing keeps the account busy for a moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    userdel --remove "$account" 2>/dev/null && return 0
    sleep 0.5
  done
  userdel --remove --force "$account" 2>/dev/null || true
}
cleanup() {
  if [[ -n $sshd_pid ]]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  remove_account
  rm -rf "$work"
}
trap cleanup EXIT

# An account left by a run that was killed is this test's own by its
# comment; one of that name that is not is left alone.
if getent passwd "$account" >/dev/null; then
  [[ $(getent passwd "$account" | cut -d: -f5) == "$marker" ]] ||
    skip "an account named $account exists that this test did not make"
  remove_account
fi
made=$(useradd --create-home --shell /bin/sh --comment "$marker" "$account" 2>&1) ||
  skip "cannot make the account $account: $made"
# No password, but not locked either: sshd refuses every key of a locked
# account.
usermod --password '*' "$account"
home=$(getent passwd "$account" | cut -d: -f6)
install -d -m 700 -o "$account" -g "$account" "$home/.ssh" "$home/bin"
ssh-keygen -q -t ed25519 -N '' -C "$marker" -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C "$marker" -f "$work/user_key"
install -m 600 -o "$account" -g "$account" "$work/user_key.pub" "$home/.ssh/authorized_keys"
# The other machine has dapplix-batch installed: this build's, in its PATH.
install -m 755 -o "$account" -g "$account" "$tool" "$home/bin/dapplix-batch"

# sshd's privilege separation needs its folder, which the service makes.
install -d -m 755 /run/sshd
start_sshd() {
  local port=$1
  cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin no
AllowUsers $account
SetEnv PATH=$home/bin:/usr/bin:/bin
EOF
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    grep -q "Server listening on 127.0.0.1 port $port" "$work/sshd.log" && return 0
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
  return 1
}
# A free port: another program may hold the first one tried.
port=
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  if start_sshd "$candidate"; then
    port=$candidate
    break
  fi
done
[[ -n $port ]] || skip "sshd does not start here: $(tail -n 3 "$work/sshd.log" | tr '\n' ' ')"

echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
cat >"$work/ssh_config" <<EOF
Host $host
  HostName 127.0.0.1
  Port $port
  User $account
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
EOF
# parallel and rsync reach the other account through this ssh, and this
# machine's jobs find the same dapplix-batch; parallel keeps its own files
# in a home of the test's.
export PARALLEL_SSH="ssh -F $work/ssh_config"
export HOME=$work/local-home
mkdir -p "$HOME/.parallel" "$work/bin" "$work/run/scans"
touch "$HOME/.parallel/will-cite"
ln -s "$tool" "$work/bin/dapplix-batch"
export PATH=$work/bin:$PATH
timeout 30 $PARALLEL_SSH "$host" 'command -v dapplix-batch rsync' >/dev/null ||
  fail "the other account cannot be reached or lacks dapplix-batch or rsync: $(tail -n 3 "$work/sshd.log")"

# Twelve 24-bit pictures of 64 x 48 random pixels.
le32() {
  local value=$1
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((value & 255)) $((value >> 8 & 255)) \
    $((value >> 16 & 255)) $((value >> 24 & 255)))"
}
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
pixels=$((64 * 3 * 48))
for picture in $(seq -w 1 12); do
  {
    printf BM
    le32 $((54 + pixels)); le32 0; le32 54
    le32 40; le32 64; le32 48; le16 1; le16 24; le32 0; le32 "$pixels"; le32 0; le32 0; le32 0; le32 0
    head -c "$pixels" /dev/urandom
  } >"$work/run/scans/p$picture.bmp"
done

cd "$work/run"
mkdir reference out  # out/ as the manual makes it first
bash -c "$one_run" || fail "the local run '$one_run' failed"
timeout 90 bash -c "$recipe" || fail "the manual's command failed: $recipe"

for reference in reference/*.bmp; do
  returned=out/${reference#reference/}
  [[ -f $returned ]] || fail "$returned did not come back"
  cmp -s "$reference" "$returned" || fail "$returned differs from the local run's $reference"
done
[[ $(ls out | wc -l) -eq 12 ]] || fail "out/ holds $(ls out | wc -l) files, not 12"
# The job log's columns: Seq Host Starttime JobRuntime Send Receive Exitval ...
remote=$(awk -v host="$host" 'NR > 1 && $2 == host && $7 == 0' jobs.log | wc -l)
local_jobs=$(awk 'NR > 1 && $2 == ":" && $7 == 0' jobs.log | wc -l)
((remote >= 1)) || fail "no picture ran on the other account: $(cat jobs.log)"
((remote + local_jobs == 12)) || fail "not every job ran and succeeded: $(cat jobs.log)"
# --cleanup took the pictures and their results off the other account.
leftover=$({ find "$home/scans" "$home/out" -type f 2>/dev/null || true; } | wc -l)
((leftover == 0)) || fail "the other account keeps $leftover files after --cleanup"
echo "parallel over ssh: $remote of 12 pictures ran on $account, $local_jobs here; out/ is the local run's"
