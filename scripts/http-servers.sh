#!/usr/bin/env bash
# Starts or stops the Apache HTTP server of the integration tests on 127.0.0.1.
#
#   http-servers.sh start DIR   starts it (or leaves it running when it already is) and
#                               prints the path of the env file DIR/servers.env
#   http-servers.sh stop DIR    stops it and removes DIR
#
# One Apache serves, on its main port:
#   /dav/               WebDAV with Basic authentication (user and password in the env file);
#                       USERINFO answers in the provider's form "total,used,traffic limit,
#                       traffic used" (bytes): on /dav/NAME/... the content of
#                       DIR/quota.d/NAME.txt when that file exists, else of DIR/quota.txt
#                       (so a test with a folder of its own can have a quota of its own)
#   /cgi-bin/echo.cgi   describes the request it got (method, Authorization, Accept, body
#                       length and MD5, query, X-Quillbank header, user agent)
#   /cgi-bin/slow.cgi   announces 1000 bytes, sends a few and then sleeps
#   /static/            plain files (hello.txt)
#   /umleitung          a redirection to /static/hello.txt
# and on three more ports a static server-locator answer each for "/?UID=...": one that is
# not an answer, a valid one and one with the status 400.
#
# The env file holds QB_HTTP_BASE, QB_HTTP_DAV_URL, QB_HTTP_USER, QB_HTTP_PASSWORD,
# QB_HTTP_DAV_ROOT, QB_HTTP_QUOTA_FILE, QB_HTTP_LOCATOR_GARBAGE, QB_HTTP_LOCATOR_VALID,
# QB_HTTP_LOCATOR_INVALID (host:port each), QB_HTTP_LOCATOR_ANSWER (the valid answer) and
# QB_HTTP_QUOTA_DIR (DIR/quota.d).
# The tests find it through QUILLBANK_TEST_HTTP_ENV.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
modules=/usr/lib/apache2/modules

# shellcheck source=scripts/server-helpers.sh
source "$top/scripts/server-helpers.sh"
read_start_stop_args "$@"

stop_server() {
  stop_pid_file "$dir/run/httpd.pid"
}

if [ "$action" = stop ]; then
  stop_server
  rm -rf "$dir"
  exit 0
fi

# Already running: nothing to do.
if [ -f "$dir/servers.env" ] && alive "$(pid_of "$dir/run/httpd.pid")"; then
  echo "$dir/servers.env"
  exit 0
fi

if [ ! -x /usr/sbin/apache2 ] || [ ! -x /usr/bin/htpasswd ]; then
  bash "$top/scripts/setup.sh" >&2
fi

stop_server
rm -rf "$dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
mkdir -p "$dir/run" "$dir/dav" "$dir/lock" "$dir/cgi-bin" "$dir/www/static" "$dir/locator"
mkdir -p "$dir/quota.d"
# Apache's user must reach its folders through every parent.
chmod 0755 "$dir" "$dir/cgi-bin" "$dir/www" "$dir/www/static" "$dir/locator" "$dir/quota.d"
if [ "$(id -u)" -eq 0 ] && ! su -s /bin/sh www-data -c "test -x '$dir'" 2>/dev/null; then
  echo "$dir is not reachable for www-data: give it a world-traversable place (e.g. /tmp)" >&2
  exit 1
fi

user=anna
password=$(secret)
/usr/bin/htpasswd -cb "$dir/htpasswd" "$user" "$password" >/dev/null 2>&1
chmod 0644 "$dir/htpasswd"
printf '1048576,524288,0,0' >"$dir/quota.txt"
chmod 0644 "$dir/quota.txt"
printf 'Hallo von Apache\n' >"$dir/www/static/hello.txt"

locator_answer="127.0.0.1:2121:200:1"
printf '<html><body>Wartungsarbeiten</body></html>\n' >"$dir/locator/garbage.txt"
printf '%s\n' "$locator_answer" >"$dir/locator/valid.txt"
printf '127.0.0.1:2121:400\n' >"$dir/locator/invalid.txt"

cat >"$dir/cgi-bin/echo.cgi" <<'EOF'
#!/bin/sh
body_md5=$(head -c "${CONTENT_LENGTH:-0}" | md5sum | cut -d' ' -f1)
printf 'Content-Type: text/plain\r\n\r\n'
printf 'method=%s\n' "$REQUEST_METHOD"
printf 'authorization=%s\n' "${HTTP_AUTHORIZATION:-}"
printf 'accept=%s\n' "${HTTP_ACCEPT:-}"
printf 'content_length=%s\n' "${CONTENT_LENGTH:-}"
printf 'body_md5=%s\n' "$body_md5"
printf 'query=%s\n' "${QUERY_STRING:-}"
printf 'x_quillbank=%s\n' "${HTTP_X_QUILLBANK:-}"
printf 'user_agent=%s\n' "${HTTP_USER_AGENT:-}"
EOF
cat >"$dir/cgi-bin/slow.cgi" <<'EOF'
#!/bin/sh
printf 'Content-Type: text/plain\r\nContent-Length: 1000\r\n\r\n'
printf 'erste Bytes'
sleep 20
EOF
cat >"$dir/cgi-bin/quota.cgi" <<EOF
#!/bin/sh
printf 'Content-Type: text/plain\r\n\r\n'
name=\$(printf '%s' "\${REDIRECT_URL:-}" | sed -n 's|^/dav/\([A-Za-z0-9_]*\).*|\1|p')
if [ -n "\$name" ] && [ -f "$dir/quota.d/\$name.txt" ]; then
  cat "$dir/quota.d/\$name.txt"
else
  cat "$dir/quota.txt"
fi
EOF
chmod 0755 "$dir/cgi-bin/"*.cgi

if [ "$(id -u)" -eq 0 ]; then
  chown -R www-data:www-data "$dir/dav" "$dir/lock"
  run_as="User www-data
Group www-data"
else
  run_as=""
fi

port=$(free_port)
port_garbage=$(free_port)
port_valid=$(free_port)
port_invalid=$(free_port)

cat >"$dir/httpd.conf" <<EOF
ServerRoot $dir
ServerName 127.0.0.1
PidFile $dir/run/httpd.pid
DefaultRuntimeDir $dir/run
ErrorLog $dir/error.log
LogLevel warn
$run_as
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
LoadModule cgid_module $modules/mod_cgid.so
LoadModule actions_module $modules/mod_actions.so
TypesConfig /etc/mime.types
ScriptSock $dir/run/cgid.sock
KeepAlive On
MaxKeepAliveRequests 0
KeepAliveTimeout 15
Timeout 60
DAVLockDB $dir/lock/DAVLock

Listen 127.0.0.1:$port
Listen 127.0.0.1:$port_garbage
Listen 127.0.0.1:$port_valid
Listen 127.0.0.1:$port_invalid

<Directory />
  AllowOverride None
  Require all denied
</Directory>

<VirtualHost 127.0.0.1:$port>
  DocumentRoot $dir/www
  <Directory $dir/www>
    Require all granted
  </Directory>
  ScriptAlias /cgi-bin/ $dir/cgi-bin/
  <Directory $dir/cgi-bin>
    Options +ExecCGI
    CGIPassAuth On
    Require all granted
  </Directory>
  Redirect 302 /umleitung /static/hello.txt
  Alias /dav $dir/dav
  <Directory $dir/dav>
    Dav On
    AuthType Basic
    AuthName "Quillbank"
    AuthBasicProvider file
    AuthUserFile $dir/htpasswd
    Require valid-user
    Script USERINFO /cgi-bin/quota.cgi
  </Directory>
</VirtualHost>

<Directory $dir/locator>
  Require all granted
</Directory>
<VirtualHost 127.0.0.1:$port_garbage>
  AliasMatch "^/\$" "$dir/locator/garbage.txt"
</VirtualHost>
<VirtualHost 127.0.0.1:$port_valid>
  AliasMatch "^/\$" "$dir/locator/valid.txt"
</VirtualHost>
<VirtualHost 127.0.0.1:$port_invalid>
  AliasMatch "^/\$" "$dir/locator/invalid.txt"
</VirtualHost>
EOF

if ! /usr/sbin/apache2 -f "$dir/httpd.conf" -k start >"$dir/start.log" 2>&1 ||
  ! wait_port "$port" || ! wait_port "$port_valid"; then
  echo "apache2 did not start; its logs:" >&2
  cat "$dir/start.log" "$dir/error.log" >&2 2>/dev/null || true
  stop_server
  exit 1
fi

cat >"$dir/servers.env.new" <<EOF
QB_HTTP_BASE=http://127.0.0.1:$port
QB_HTTP_DAV_URL=http://127.0.0.1:$port/dav/
QB_HTTP_USER=$user
QB_HTTP_PASSWORD=$password
QB_HTTP_DAV_ROOT=$dir/dav
QB_HTTP_QUOTA_FILE=$dir/quota.txt
QB_HTTP_LOCATOR_GARBAGE=127.0.0.1:$port_garbage
QB_HTTP_LOCATOR_VALID=127.0.0.1:$port_valid
QB_HTTP_LOCATOR_INVALID=127.0.0.1:$port_invalid
QB_HTTP_LOCATOR_ANSWER=$locator_answer
QB_HTTP_QUOTA_DIR=$dir/quota.d
EOF
chmod 0600 "$dir/servers.env.new"
mv "$dir/servers.env.new" "$dir/servers.env"
echo "$dir/servers.env"
