#!/usr/bin/env bash
# Starts or stops the ordinary WebDAV and FTP servers of the integration tests on 127.0.0.1
# (run as root): servers as users bring them, with no quota request of their own (no
# USERINFO, no SITE QUOTA).
#
#   ordinary-servers.sh start DIR   starts them all (or leaves them running when they already
#                                   are) and prints the path of the env file DIR/servers.env
#   ordinary-servers.sh stop DIR    stops them and removes DIR
#
# WebDAV, each below http://127.0.0.1:PORT/dav/ with Basic authentication:
#   apache    Apache with mod_dav and nothing for USERINFO, an instance of its own
#   nginx     nginx-light with its DAV module and the dav-ext module (PROPFIND, OPTIONS)
#   lighttpd  lighttpd with mod_webdav and mod_auth (plain password file)
#   rclone    rclone serve webdav
# FTP, each with one user whose home is its "/":
#   vsftpd    passive ports 61200-61299; a virtual user (PAM with pam_pwdfile, a service file
#             /etc/pam.d/quillbank-vsftpd-<id> for the length of the run) working as the
#             system user quillbank-ftp
#   pureftpd  passive ports 61300-61499 (it allows half as many sessions as it has passive
#             ports); a virtual user of its own puredb working as nobody
# vsftpd and pure-ftpd run from the binaries scripts/setup.sh unpacks into
# /var/cache/quillbank-test-servers (as packages they conflict with proftpd). proftpd, the
# third ordinary FTP server, is started by scripts/ftp-servers.sh.
#
# The env file holds QB_ORD_SERVERS (the names above, with commas between) and for each
# server NAME, with the prefix QB_ORD_<NAME>_: KIND (webdav or ftp), URL (WebDAV: the folder
# below which tests make their own base folders) or HOST and PORT (FTP), USER, PASSWORD, ROOT
# (the folder on disk behind the URL, or the FTP user's "/"), OWNER (the system user the
# server writes as: a file a test plants in ROOT must be writable for it), and for WebDAV
# UNKNOWN_METHOD, the status the server answered to USERINFO when it was started. The tests
# find the file through QUILLBANK_TEST_ORDINARY_ENV.
#
# What these servers do (Debian 12; "missing" = a parent folder that does not exist):
#   USERINFO      apache 501, nginx 405, lighttpd 501, rclone 400
#   quota         a PROPFIND (Depth 0) of quota-available-bytes/quota-used-bytes: none answers
#                 them; apache, lighttpd and rclone give them a 404 propstat, nginx answers an
#                 empty 200 propstat
#   MKCOL         apache, lighttpd, rclone: "folder" and "folder/" alike; nginx only "folder/"
#                 (409 without the slash). Existing folder: apache, lighttpd, nginx 405,
#                 rclone 201. Missing: 409 everywhere
#   DELETE        of a folder: nginx only "folder/" (409 without the slash), the others both
#   PUT           new 201; replacing 204 (rclone 201). Missing: apache and lighttpd 409,
#                 rclone 404, nginx creates the missing folders (create_full_put_path) and 201
#   PROPFIND      absolute hrefs (path only), names percent-encoded, folder hrefs end in "/",
#                 the listed folder first (tests/data/webdav/NAME.xml are samples). apache:
#                 lower-case escapes ("%c3%bc", the others "%C3%BC"), prefixes D: and lp1:,
#                 `<D:collection/>`, folders carry getcontenttype httpd/unix-directory;
#                 nginx: `<D:resourcetype></D:resourcetype>` for a file, `<D:collection/>`;
#                 lighttpd: folders carry getcontentlength 4096 and getcontenttype
#                 httpd/unix-directory, `<D:resourcetype/>` for a file; rclone: one line,
#                 `<D:collection xmlns:D="DAV:"/>`, `<D:resourcetype></D:resourcetype>`
#   SITE QUOTA    vsftpd "500 Unknown SITE command.", pure-ftpd "500 SITE QUOTA is an unknown
#                 extension"
#   NLST          vsftpd: an empty or missing folder 226 with no names; "dir" gives "dir/name";
#                 masks ("dir/kt*.swf") expanded, answered in the form asked ("dir/kt1.swf").
#                 pure-ftpd: a folder lists "." and ".." too ("dir/.", "dir/.."), so an empty
#                 folder is never an empty answer; any name that is not a folder, masks
#                 included, and a missing folder: "550 Can't check for file existence" (LIST
#                 expands masks)
#   MKD           existing or missing: 550 (vsftpd "Create directory operation failed.",
#                 pure-ftpd "Can't create directory: File exists"); vsftpd answers
#                 `257 "/dir" created`, pure-ftpd `257 "dir" : The directory was ...`
#   PWD           vsftpd `257 "/" is the current directory`, pure-ftpd `257 "/" is your
#                 current location`
#   PASV, EPSV    both servers both; STOR in a missing folder 553; RETR of a missing file 550
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
modules=/usr/lib/apache2/modules
unpacked=/var/cache/quillbank-test-servers/root
ftp_owner=quillbank-ftp

# shellcheck source=scripts/server-helpers.sh
source "$top/scripts/server-helpers.sh"
read_start_stop_args "$@"

pid_files() {
  printf '%s\n' "$dir/apache/run/httpd.pid" "$dir/nginx/nginx.pid" "$dir/lighttpd/lighttpd.pid" \
    "$dir/rclone/pid" "$dir/vsftpd/pid" "$dir/pureftpd/pid"
}

stop_servers() {
  local files
  mapfile -t files < <(pid_files)
  stop_pid_files "${files[@]}"
  # The PAM service of this run's vsftpd.
  if [ -f "$dir/vsftpd/pam-service" ]; then
    local service
    service=$(tr -dc 'a-z0-9-' <"$dir/vsftpd/pam-service")
    [ -n "$service" ] && rm -f "/etc/pam.d/$service"
  fi
  return 0
}

all_alive() {
  local f
  while read -r f; do running "$(pid_of "$f")" || return 1; done < <(pid_files)
}

if [ "$action" = stop ]; then
  stop_servers
  rm -rf "$dir"
  exit 0
fi

# Already running: nothing to do.
if [ -f "$dir/servers.env" ] && all_alive; then
  echo "$dir/servers.env"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "ordinary-servers.sh starts its servers as root (they switch to their own users)" >&2
  exit 1
fi
if [ ! -x /usr/sbin/apache2 ] || [ ! -x /usr/sbin/nginx ] || [ ! -x /usr/sbin/lighttpd ] ||
  [ ! -x /usr/bin/rclone ] || [ ! -x "$unpacked/usr/sbin/vsftpd" ] ||
  [ ! -x "$unpacked/usr/sbin/pure-ftpd" ] || ! getent passwd "$ftp_owner" >/dev/null; then
  bash "$top/scripts/setup.sh" >&2
fi

stop_servers
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Every server's user must reach its folders through every parent.
chmod 0755 "$dir"
if ! su -s /bin/sh www-data -c "test -x '$dir'" 2>/dev/null; then
  echo "$dir is not reachable for www-data: give it a world-traversable place (e.g. /tmp)" >&2
  exit 1
fi

# Fails the start: the server's logs, then everything stopped.
fail() {
  local name=$1
  shift
  echo "$name did not start; its logs:" >&2
  cat "$@" >&2 2>/dev/null || true
  stop_servers
  exit 1
}

dav_user=anna
ftp_user=quill
env_lines=()
names=()

# The status a WebDAV server answers to USERINFO on $1.
unknown_method_status() {
  curl -s -o /dev/null -w '%{http_code}' -X USERINFO -u "$dav_user:$2" --max-time 10 "$1" || true
}

# Records a WebDAV server in the env file: NAME URL PASSWORD ROOT OWNER.
add_webdav() {
  local name=$1 url=$2 password=$3 root=$4 owner=$5 prefix
  prefix="QB_ORD_$(printf '%s' "$1" | tr a-z A-Z)_"
  names+=("$name")
  env_lines+=("${prefix}KIND=webdav" "${prefix}URL=$url" "${prefix}USER=$dav_user"
    "${prefix}PASSWORD=$password" "${prefix}ROOT=$root" "${prefix}OWNER=$owner"
    "${prefix}UNKNOWN_METHOD=$(unknown_method_status "$url" "$password")")
}

# Records an FTP server in the env file: NAME PORT PASSWORD ROOT OWNER.
add_ftp() {
  local name=$1 port=$2 password=$3 root=$4 owner=$5 user=${6:-$ftp_user} prefix
  prefix="QB_ORD_$(printf '%s' "$1" | tr a-z A-Z)_"
  names+=("$name")
  env_lines+=("${prefix}KIND=ftp" "${prefix}HOST=127.0.0.1" "${prefix}PORT=$port"
    "${prefix}USER=$user" "${prefix}PASSWORD=$password" "${prefix}ROOT=$root"
    "${prefix}OWNER=$owner")
}

# --- Apache: mod_dav alone, no USERINFO handler; the same folder also over HTTPS with a
# self-signed certificate ("apachetls", its certificate in QB_ORD_APACHETLS_CERT).
a=$dir/apache
mkdir -p "$a/run" "$a/dav" "$a/lock"
chown www-data:www-data "$a/dav" "$a/lock"
password=$(secret)
/usr/bin/htpasswd -cb "$a/htpasswd" "$dav_user" "$password" >/dev/null 2>&1
chmod 0644 "$a/htpasswd"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$a/server.key" -out "$a/server.pem" \
  >/dev/null 2>&1
chmod 0644 "$a/server.pem"
port=$(free_port)
tls_port=$(free_port)
cat >"$a/httpd.conf" <<CONF
ServerRoot $a
ServerName 127.0.0.1
PidFile $a/run/httpd.pid
DefaultRuntimeDir $a/run
ErrorLog $a/error.log
LogLevel warn
User www-data
Group www-data
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule mime_module $modules/mod_mime.so
LoadModule alias_module $modules/mod_alias.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
LoadModule socache_shmcb_module $modules/mod_socache_shmcb.so
LoadModule ssl_module $modules/mod_ssl.so
TypesConfig /etc/mime.types
KeepAlive On
MaxKeepAliveRequests 0
KeepAliveTimeout 15
Timeout 60
DAVLockDB $a/lock/DAVLock
Listen 127.0.0.1:$port
Listen 127.0.0.1:$tls_port https
SSLSessionCache shmcb:$a/run/ssl_cache(512000)
<VirtualHost 127.0.0.1:$tls_port>
  SSLEngine on
  SSLCertificateFile $a/server.pem
  SSLCertificateKeyFile $a/server.key
</VirtualHost>
<Directory />
  AllowOverride None
  Require all denied
</Directory>
Alias /dav $a/dav
<Directory $a/dav>
  Dav On
  AuthType Basic
  AuthName "Quillbank"
  AuthBasicProvider file
  AuthUserFile $a/htpasswd
  Require valid-user
</Directory>
CONF
if ! /usr/sbin/apache2 -f "$a/httpd.conf" -k start >"$a/start.log" 2>&1 || ! wait_port "$port"; then
  fail apache2 "$a/start.log" "$a/error.log"
fi
add_webdav apache "http://127.0.0.1:$port/dav/" "$password" "$a/dav" www-data
names+=(apachetls)
env_lines+=("QB_ORD_APACHETLS_KIND=webdav" "QB_ORD_APACHETLS_URL=https://127.0.0.1:$tls_port/dav/"
  "QB_ORD_APACHETLS_USER=$dav_user" "QB_ORD_APACHETLS_PASSWORD=$password"
  "QB_ORD_APACHETLS_ROOT=$a/dav" "QB_ORD_APACHETLS_OWNER=www-data"
  "QB_ORD_APACHETLS_UNKNOWN_METHOD=501" "QB_ORD_APACHETLS_CERT=$a/server.pem")

# --- nginx: every temp path, the pid file and the logs in its folder; runs as root.
n=$dir/nginx
mkdir -p "$n/dav" "$n/tmp"
password=$(secret)
/usr/bin/htpasswd -cb "$n/htpasswd" "$dav_user" "$password" >/dev/null 2>&1
port=$(free_port)
cat >"$n/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;
user root root;
worker_processes 1;
daemon on;
pid $n/nginx.pid;
error_log $n/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $n/tmp/body;
  proxy_temp_path $n/tmp/proxy;
  fastcgi_temp_path $n/tmp/fastcgi;
  uwsgi_temp_path $n/tmp/uwsgi;
  scgi_temp_path $n/tmp/scgi;
  client_max_body_size 0;
  server {
    listen 127.0.0.1:$port;
    server_name 127.0.0.1;
    location /dav/ {
      alias $n/dav/;
      auth_basic "Quillbank";
      auth_basic_user_file $n/htpasswd;
      dav_methods PUT DELETE MKCOL COPY MOVE;
      dav_ext_methods PROPFIND OPTIONS;
      create_full_put_path on;
      dav_access user:rw group:r all:r;
    }
  }
}
CONF
if ! /usr/sbin/nginx -p "$n/" -e "$n/error.log" -c "$n/nginx.conf" >"$n/start.log" 2>&1 ||
  ! wait_port "$port"; then
  fail nginx "$n/start.log" "$n/error.log"
fi
add_webdav nginx "http://127.0.0.1:$port/dav/" "$password" "$n/dav" root

# --- lighttpd: the document root holds the DAV folder; runs as root.
l=$dir/lighttpd
mkdir -p "$l/www/dav" "$l/tmp"
password=$(secret)
printf '%s:%s\n' "$dav_user" "$password" >"$l/users"
chmod 0600 "$l/users"
port=$(free_port)
cat >"$l/lighttpd.conf" <<CONF
server.modules = ( "mod_auth", "mod_authn_file", "mod_webdav" )
server.document-root = "$l/www"
server.bind = "127.0.0.1"
server.port = $port
server.pid-file = "$l/lighttpd.pid"
server.errorlog = "$l/error.log"
server.upload-dirs = ( "$l/tmp" )
server.max-request-size = 0
mimetype.assign = ( "" => "application/octet-stream" )
auth.backend = "plain"
auth.backend.plain.userfile = "$l/users"
\$HTTP["url"] =~ "^/dav(/|\$)" {
  webdav.activate = "enable"
  webdav.is-readonly = "disable"
  auth.require = ( "" => ( "method" => "basic", "realm" => "Quillbank",
                           "require" => "valid-user" ) )
}
CONF
if ! /usr/sbin/lighttpd -f "$l/lighttpd.conf" >"$l/start.log" 2>&1 || ! wait_port "$port"; then
  fail lighttpd "$l/start.log" "$l/error.log"
fi
add_webdav lighttpd "http://127.0.0.1:$port/dav/" "$password" "$l/www/dav" root

# --- rclone: its config and cache in its folder; runs as root.
r=$dir/rclone
mkdir -p "$r/dav" "$r/cache"
password=$(secret)
port=$(free_port)
setsid /usr/bin/rclone serve webdav "$r/dav" --addr "127.0.0.1:$port" --baseurl /dav \
  --user "$dav_user" --pass "$password" --config "$r/rclone.conf" --cache-dir "$r/cache" \
  --dir-cache-time 0s \
  >"$r/server.log" 2>&1 </dev/null &
echo $! >"$r/pid"
if ! wait_port "$port"; then fail rclone "$r/server.log"; fi
add_webdav rclone "http://127.0.0.1:$port/dav/" "$password" "$r/dav" root

# --- vsftpd: a virtual user from a password file of its own, through a PAM service of this
# run; it works as quillbank-ftp, shut in its home.
v=$dir/vsftpd
mkdir -p "$v/home" "$v/empty"
chown "$ftp_owner:$ftp_owner" "$v/home"
password=$(secret)
printf '%s:%s\n' "$ftp_user" "$(openssl passwd -6 "$password")" >"$v/passwd"
chmod 0600 "$v/passwd"
# PAM services left behind by runs that were never stopped go: their password file is gone.
for stale in /etc/pam.d/quillbank-vsftpd-*; do
  [ -f "$stale" ] || continue
  stale_passwd=$(sed -n 's/.*pwdfile=\([^ ]*\).*/\1/p' "$stale" | head -n 1)
  [ -n "$stale_passwd" ] && [ ! -e "$stale_passwd" ] && rm -f "$stale"
done
service="quillbank-vsftpd-$(printf '%s' "$dir" | md5sum | head -c 12)"
printf '%s\n' "$service" >"$v/pam-service"
cat >"/etc/pam.d/$service" <<CONF
# The test vsftpd of $dir (scripts/ordinary-servers.sh); removed when it stops.
auth required pam_pwdfile.so pwdfile=$v/passwd
account required pam_permit.so
session required pam_permit.so
CONF
port=$(free_port)
cat >"$v/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
file_open_mode=0666
guest_enable=YES
guest_username=$ftp_owner
virtual_use_local_privs=YES
local_root=$v/home
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir=$v/empty
nopriv_user=nobody
pam_service_name=$service
pasv_enable=YES
pasv_min_port=61200
pasv_max_port=61299
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
syslog_enable=NO
vsftpd_log_file=$v/vsftpd.log
dirmessage_enable=NO
max_clients=0
max_per_ip=0
idle_session_timeout=600
data_connection_timeout=120
CONF
setsid "$unpacked/usr/sbin/vsftpd" "$v/vsftpd.conf" >"$v/server.log" 2>&1 </dev/null &
echo $! >"$v/pid"
if ! wait_port "$port"; then fail vsftpd "$v/server.log" "$v/vsftpd.log"; fi
add_ftp vsftpd "$port" "$password" "$v/home" "$ftp_owner"

# --- pure-ftpd: a virtual user of its own puredb, working as nobody, shut in its home; and
# a second user ("pureftpdquota") with a quota of 1 MB, which pure-ftpd enforces with
# "552 Quota exceeded" when an upload would go over it.
p=$dir/pureftpd
mkdir -p "$p/home" "$p/knapp"
chown nobody:nogroup "$p/home" "$p/knapp"
password=$(secret)
quota_password=$(secret)
# The password file written as pure-pw writes it ("/./" shuts the user in its home), with a
# SHA-512 crypt hash: pure-pw's own argon2 hash costs seconds at every log-in. The seventh
# field after the home is the quota in bytes.
{
  printf '%s:%s:%s:%s::%s/./::::::::::::\n' "$ftp_user" "$(openssl passwd -6 "$password")" \
    "$(id -u nobody)" "$(id -g nobody)" "$p/home"
  printf '%s:%s:%s:%s::%s/./:::::::1048576:::::\n' knapp "$(openssl passwd -6 "$quota_password")" \
    "$(id -u nobody)" "$(id -g nobody)" "$p/knapp"
} >"$p/passwd"
chmod 0600 "$p/passwd"
"$unpacked/usr/bin/pure-pw" mkdb "$p/passwd.pdb" -f "$p/passwd" >"$p/start.log" 2>&1
port=$(free_port)
if ! "$unpacked/usr/sbin/pure-ftpd" -S "127.0.0.1,$port" -l "puredb:$p/passwd.pdb" -A -E -B -H \
  -p 61300:61499 -c 100 -C 100 -U 022:022 -I 10 -g "$p/pid" >>"$p/start.log" 2>&1 </dev/null ||
  ! wait_port "$port"; then
  fail pure-ftpd "$p/start.log"
fi
add_ftp pureftpd "$port" "$password" "$p/home" nobody
add_ftp pureftpdquota "$port" "$quota_password" "$p/knapp" nobody knapp

{
  (IFS=,; echo "QB_ORD_SERVERS=${names[*]}")
  printf '%s\n' "${env_lines[@]}"
} >"$dir/servers.env.new"
chmod 0600 "$dir/servers.env.new"
mv "$dir/servers.env.new" "$dir/servers.env"
echo "$dir/servers.env"
