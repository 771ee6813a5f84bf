# shellcheck shell=bash
# A one-node Slurm cluster on this machine for tests, sourced by a test
# script: start_cluster FOLDER starts munged, slurmctld and slurmd on
# localhost with a slurm.conf generated in FOLDER and exports SLURM_CONF;
# stop_cluster ends them. Where the services cannot start, start_cluster
# prints one line saying why and returns 1.

cluster_folder=""

cluster_fails() {
  echo "one-node Slurm cluster: cannot start: $*"
  return 1
}

# A TCP port on 127.0.0.1 that nothing listens on.
free_port() {
  local port tries=0
  while [ "$tries" -lt 200 ]; do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
    tries=$((tries + 1))
  done
  return 1
}

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
  local tenths=0
  until eval "$1" >/dev/null 2>&1; do
    [ "$tenths" -ge "$2" ] && return 1
    sleep 0.1
    tenths=$((tenths + 1))
  done
}

start_cluster() {
  cluster_folder=$1
  [ "$(id -u)" -eq 0 ] || { cluster_fails "not root (slurmd runs jobs as root; CI runs as root)"; return 1; }
  local tool
  for tool in munged munge slurmctld slurmd sbatch squeue sinfo scontrol; do
    command -v "$tool" >/dev/null 2>&1 ||
      { cluster_fails "$tool is not installed (scripts/install-deps.sh installs munge and slurm-wlm)"; return 1; }
  done
  local host ctld_port node_port
  host=$(uname -n)
  host=${host%%.*}
  if ! ctld_port=$(free_port) || ! node_port=$(free_port); then
    cluster_fails "no free port on 127.0.0.1"
    return 1
  fi
  [ "$ctld_port" != "$node_port" ] || node_port=$((ctld_port + 1))

  local munge_folder="$cluster_folder/munge"
  mkdir -p "$munge_folder/key" "$cluster_folder/state" "$cluster_folder/spool" "$cluster_folder/log"
  chmod 755 "$cluster_folder" "$munge_folder"
  chmod 700 "$munge_folder/key"
  head -c 1024 /dev/urandom >"$munge_folder/key/munge.key"
  chmod 400 "$munge_folder/key/munge.key"
  munged --force --key-file="$munge_folder/key/munge.key" --socket="$munge_folder/socket" \
    --pid-file="$munge_folder/munged.pid" --log-file="$cluster_folder/log/munged.log" \
    --seed-file="$munge_folder/seed" ||
    { cluster_fails "munged did not start: $(tail -n 1 "$cluster_folder/log/munged.log" 2>/dev/null)"; return 1; }

  local cpus
  cpus=$(nproc)
  [ "$cpus" -ge 4 ] || cpus=4
  cat >"$cluster_folder/slurm.conf" <<CONF
ClusterName=kelvanetest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_folder/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster_folder/state
SlurmdSpoolDir=$cluster_folder/spool
SlurmctldPidFile=$cluster_folder/slurmctld.pid
SlurmdPidFile=$cluster_folder/slurmd.pid
SlurmctldLogFile=$cluster_folder/log/slurmctld.log
SlurmdLogFile=$cluster_folder/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
MinJobAge=600
NodeName=kelvane1 NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=kelvane1 Default=YES MaxTime=10 State=UP
CONF
  # slurmd 22.05 loads a cgroup plugin even when no plug-in uses it, and
  # its "autodetect" fails where /sys/fs/cgroup holds no hierarchy (a chroot,
  # many containers). Naming the v1 plug-in skips the detection, and an
  # empty folder of the cluster's own as its mount point keeps it off the
  # machine's cgroups; proctrack/linuxproc, task/none and
  # jobacct_gather/none never ask it for one.
  mkdir -p "$cluster_folder/cgroup"
  cat >"$cluster_folder/cgroup.conf" <<CONF
CgroupPlugin=cgroup/v1
CgroupMountpoint=$cluster_folder/cgroup
CgroupAutomount=no
CONF
  export SLURM_CONF="$cluster_folder/slurm.conf"
  slurmctld -i || { cluster_fails "slurmctld did not start: $(tail -n 1 "$cluster_folder/log/slurmctld.log")"; return 1; }
  slurmd -N kelvane1 || { cluster_fails "slurmd did not start: $(tail -n 1 "$cluster_folder/log/slurmd.log")"; return 1; }
  wait_for "sinfo -h -o %T | grep -qx idle" 300 ||
    { cluster_fails "the node did not become idle: $(tail -n 1 "$cluster_folder/log/slurmd.log")"; return 1; }
}

# Ends the process whose id the file holds, waiting for it to go.
stop_process() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 0
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  wait_for "! kill -0 $pid" 50 || kill -9 "$pid" 2>/dev/null
}

stop_cluster() {
  [ -n "$cluster_folder" ] || return 0
  if [ -f "$cluster_folder/slurmctld.pid" ]; then
    scancel --quiet --full "--partition=test" 2>/dev/null || true
  fi
  stop_process "$cluster_folder/slurmd.pid"
  stop_process "$cluster_folder/slurmctld.pid"
  stop_process "$cluster_folder/munge/munged.pid"
  cluster_folder=""
}
