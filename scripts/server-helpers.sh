# Shell helpers of the scripts that start the test servers (sourced, not run).
# Needs $python (the interpreter with the socket module).

# The arguments "start|stop DIR" of a server script: sets $action and $dir, or stops the
# script with its usage.
read_start_stop_args() {
  if [ $# -ne 2 ] || { [ "$1" != start ] && [ "$1" != stop ]; }; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
  fi
  action=$1
  dir=$2
}

# Whether the process $1 is alive.
alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
# The process number stored in the pid file $1 (empty when there is none).
pid_of() { [ -f "$1" ] && tr -dc 0-9 <"$1" || true; }

# Stops the process of the pid file $1: politely first, then for good after 5 s.
stop_pid_file() {
  local pid
  pid=$(pid_of "$1")
  if alive "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do alive "$pid" || break; sleep 0.1; done
    alive "$pid" && kill -9 "$pid" 2>/dev/null || true
  fi
  return 0
}

# Waits until something accepts connections on 127.0.0.1:$1.
wait_port() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A port on 127.0.0.1 that is free now.
free_port() {
  "$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# A random password of 16 letters and digits.
secret() { head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16; }

# Whether the process $1 runs (alive and not a zombie that its parent has yet to collect).
running() {
  alive "$1" || return 1
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null || true)
  [ "$state" != Z ]
}

# Stops the processes of all the pid files given at once: politely first, then for good
# after 5 s.
stop_pid_files() {
  local f pid pids=()
  for f in "$@"; do
    pid=$(pid_of "$f")
    if running "$pid"; then
      kill "$pid" 2>/dev/null || true
      pids+=("$pid")
    fi
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  for _ in $(seq 1 50); do
    local left=0
    for pid in "${pids[@]}"; do running "$pid" && left=1; done
    [ $left = 0 ] && return 0
    sleep 0.1
  done
  for pid in "${pids[@]}"; do running "$pid" && kill -9 "$pid" 2>/dev/null; done
  return 0
}
