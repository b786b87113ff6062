#!/usr/bin/env bash
# Starts or stops the FTP servers of the integration tests on 127.0.0.1 (run as root):
#   pyftpdlib (scripts/ftp_server.py, with SITE QUOTA and expanded NLST masks) and proftpd.
#
#   ftp-servers.sh start DIR   starts both (or leaves them running when they already are) and
#                              prints the path of the env file DIR/servers.env
#   ftp-servers.sh stop DIR    stops both and removes DIR
#
# The env file holds, for each server (prefix QB_FTP_PY_ and QB_FTP_PRO_): HOST, PORT, USER,
# PASSWORD and ROOT (the folder the user sees as "/"). The tests find it through
# QUILLBANK_TEST_FTP_ENV.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3

# shellcheck source=scripts/server-helpers.sh
source "$top/scripts/server-helpers.sh"
read_start_stop_args "$@"

stop_servers() {
  stop_pid_file "$dir/py/pid"
  stop_pid_file "$dir/pro/proftpd.pid"
}

if [ "$action" = stop ]; then
  stop_servers
  rm -rf "$dir"
  exit 0
fi

# Already running: nothing to do.
if [ -f "$dir/servers.env" ] && alive "$(pid_of "$dir/py/pid")" &&
  alive "$(pid_of "$dir/pro/proftpd.pid")"; then
  echo "$dir/servers.env"
  exit 0
fi

if [ ! -x /usr/sbin/proftpd ] || [ ! -x /usr/sbin/ftpasswd ] ||
  ! "$python" -c 'import pyftpdlib' 2>/dev/null; then
  bash "$top/scripts/setup.sh" >&2
fi

stop_servers
rm -rf "$dir"
mkdir -p "$dir/py/home" "$dir/pro/home"
dir=$(cd "$dir" && pwd)
# The servers' users must reach their folders through every parent.
chmod 0755 "$dir" "$dir/py" "$dir/pro"

user=quill
py_password=$(secret)
pro_password=$(secret)

# pyftpdlib
QUILLBANK_FTP_PASSWORD=$py_password setsid "$python" "$top/scripts/ftp_server.py" \
  --root "$dir/py/home" --user "$user" --port-file "$dir/py/port" --passive-ports 61000-61099 \
  >"$dir/py/server.log" 2>&1 </dev/null &
echo $! >"$dir/py/pid"
for _ in $(seq 1 100); do [ -s "$dir/py/port" ] && break; sleep 0.1; done
py_port=$(tr -dc 0-9 <"$dir/py/port" 2>/dev/null || true)
if [ -z "$py_port" ] || ! wait_port "$py_port"; then
  echo "pyftpdlib did not start; its log:" >&2
  cat "$dir/py/server.log" >&2 || true
  stop_servers
  exit 1
fi

# proftpd: one virtual user from its own password file, owned by nobody.
nobody_uid=$(id -u nobody)
nobody_gid=$(getent group nogroup | cut -d: -f3)
chown "$nobody_uid:$nobody_gid" "$dir/pro/home"
printf '%s\n' "$pro_password" | /usr/sbin/ftpasswd --passwd --file "$dir/pro/passwd" \
  --name "$user" --uid "$nobody_uid" --gid "$nobody_gid" --home "$dir/pro/home" \
  --shell /bin/false --stdin >/dev/null 2>&1
chmod 0440 "$dir/pro/passwd"
pro_port=$(free_port)
cat >"$dir/pro/proftpd.conf" <<EOF
ServerName "Quillbank test proftpd"
ServerType standalone
DefaultServer on
Port $pro_port
DefaultAddress 127.0.0.1
SocketBindTight on
UseIPv6 off
User nobody
Group nogroup
PidFile $dir/pro/proftpd.pid
ScoreboardFile $dir/pro/proftpd.scoreboard
SystemLog $dir/pro/proftpd.log
TransferLog none
WtmpLog off
DelayTable none
DelayEngine off
UseReverseDNS off
RequireValidShell off
AuthOrder mod_auth_file.c
AuthUserFile $dir/pro/passwd
DefaultRoot ~
Umask 022
AllowOverwrite on
MaxInstances 64
PassivePorts 61100 61199
TimeoutIdle 600
<Limit SITE_CHMOD>
  DenyAll
</Limit>
EOF
pro_started=1
/usr/sbin/proftpd -c "$dir/pro/proftpd.conf" >"$dir/pro/start.log" 2>&1 </dev/null || pro_started=0
if [ $pro_started = 0 ] || ! wait_port "$pro_port" || [ -z "$(pid_of "$dir/pro/proftpd.pid")" ]; then
  echo "proftpd did not start; its logs:" >&2
  cat "$dir/pro/start.log" "$dir/pro/proftpd.log" >&2 2>/dev/null || true
  stop_servers
  exit 1
fi

cat >"$dir/servers.env.new" <<EOF
QB_FTP_PY_HOST=127.0.0.1
QB_FTP_PY_PORT=$py_port
QB_FTP_PY_USER=$user
QB_FTP_PY_PASSWORD=$py_password
QB_FTP_PY_ROOT=$dir/py/home
QB_FTP_PRO_HOST=127.0.0.1
QB_FTP_PRO_PORT=$pro_port
QB_FTP_PRO_USER=$user
QB_FTP_PRO_PASSWORD=$pro_password
QB_FTP_PRO_ROOT=$dir/pro/home
EOF
chmod 0600 "$dir/servers.env.new"
mv "$dir/servers.env.new" "$dir/servers.env"
echo "$dir/servers.env"
