#!/bin/bash
# Creates an empty station database "VXQData.db" with its nine tables, the
# single rows of HIGHT_INFO_T and LOCAL_INFO_T, and a first administrator.
#
#   scripts/make-station-db.sh [options] <base-folder> <admin-user-id> [display-name]
#
# The administrator's password comes from SKYLOOK_ADMIN_PASSWORD when set;
# otherwise it is asked for twice without echo on a terminal, or read from
# the first line of standard input. It is never taken from the command line.
# Options:
#   --local-ip A   station address the cameras connect to (default 127.0.0.1)
#   --port N       camera command port (default 9300)
#   --file-port N  camera picture port (default 9301)
#   --media-port N first live-video port (default 9302)
# An existing database is never overwritten.
set -euo pipefail

local_ip=127.0.0.1
port=9300
file_port=9301
media_port=9302
while [ $# -gt 0 ]; do
  case "$1" in
    --local-ip) local_ip=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --file-port) file_port=$2; shift 2 ;;
    --media-port) media_port=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
usage() {
  # The comment block under the first line, and nothing of the code.
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0" >&2
  exit 2
}
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  usage
fi
base=$1
user_id=$2
user_name=${3:-$2}

if [ -n "${SKYLOOK_ADMIN_PASSWORD+x}" ]; then
  password=$SKYLOOK_ADMIN_PASSWORD
elif [ -t 0 ]; then
  IFS= read -r -s -p "Password for $user_id: " password || true
  echo >&2
  IFS= read -r -s -p "Same password again: " again || true
  echo >&2
  if [ "$password" != "$again" ]; then
    echo "make-station-db: the two passwords differ; nothing was made" >&2
    exit 1
  fi
else
  IFS= read -r password || true
fi

export MSD_BASE="$base" MSD_USER_ID="$user_id" MSD_USER_NAME="$user_name" \
       MSD_LOCAL_IP="$local_ip" MSD_PORT="$port" MSD_FILE_PORT="$file_port" \
       MSD_MEDIA_PORT="$media_port"
printf '%s' "$password" | exec /usr/bin/python3 -c '
import base64, hashlib, ipaddress, os, re, sqlite3, sys

def fail(text):
    sys.stderr.write("make-station-db: " + text + "\n")
    sys.exit(1)

env = os.environ
base = env["MSD_BASE"]
user_id = env["MSD_USER_ID"]
user_name = env["MSD_USER_NAME"]
password = sys.stdin.buffer.read().decode("utf-8")

if not re.fullmatch(r"[A-Za-z0-9]+", user_id):
    fail("the user ID must be letters and digits only")
if not password:
    fail("no password given on standard input")
try:
    ipaddress.IPv4Address(env["MSD_LOCAL_IP"])
    ports = [int(env[k]) for k in ("MSD_PORT", "MSD_FILE_PORT", "MSD_MEDIA_PORT")]
except ValueError as e:
    fail("bad address or port: %s" % e)
if any(p < 1 or p > 65535 for p in ports):
    fail("ports must be 1..65535")
if not os.path.isdir(base):
    fail("no such folder: " + base)
target = os.path.join(base, "VXQData.db")
if os.path.exists(target):
    fail(target + " exists already; it is left as it is")

# Same packed form as the station checks: pbkdf2-sha256$<rounds>$<salt>$<hash>.
rounds = 120000
salt = os.urandom(16)
digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, rounds, 32)
packed = "pbkdf2-sha256$%d$%s$%s" % (rounds, base64.b64encode(salt).decode(),
                                      base64.b64encode(digest).decode())

schema = """
CREATE TABLE USER_INFO_T (UserID TEXT UNIQUE NOT NULL, UserName TEXT, UserPW TEXT,
  UserPower INTEGER, other TEXT);
CREATE TABLE HIGHT_INFO_T (LocalID INTEGER PRIMARY KEY, SavePath TEXT, SaveRule INTEGER,
  NameRule INTEGER, MyName TEXT, RealAnalysis INTEGER, AutoUp INTEGER, ClearTime TEXT,
  RebootTime TEXT, isClear INTEGER, isReboot INTEGER);
CREATE TABLE LOCAL_INFO_T (LocalID INTEGER PRIMARY KEY, LocalIP TEXT, NetIP TEXT,
  Port INTEGER, FilePort INTEGER, MediaPort INTEGER);
CREATE TABLE CAMERA_INFO_T (CamSN TEXT UNIQUE NOT NULL, CamID TEXT, CamName TEXT,
  Camtype TEXT, CamIP TEXT, CamUser TEXT, CamPw TEXT, CamPlace TEXT, CamLon REAL,
  CamLat REAL, CamDescriptor INTEGER, videoPort INTEGER, CaptureMode TEXT,
  TimerTriggerMode TEXT, BeginTime TEXT, EndTime TEXT, ExternalTriggerMode TEXT,
  PwmTime REAL, IntervalHour REAL, IntervalMin REAL, AppVer TEXT,
  Radiance1 REAL DEFAULT -1, Radiance2 REAL DEFAULT -1, Radiance3 REAL DEFAULT -1,
  Radiance4 REAL DEFAULT -1, OutputType INTEGER DEFAULT 0);
CREATE TABLE CAMERA_LOCAL_INFO_T (CamSN TEXT UNIQUE NOT NULL, LocalIP TEXT, NetIP TEXT,
  Port INTEGER, FilePort INTEGER, MediaPort INTEGER);
CREATE TABLE CAMERA_CHANNEL_INFO_T (CamSN TEXT UNIQUE NOT NULL, ChannelOne_CA TEXT,
  ChannelTwo_CA TEXT, ChannelThree_CA TEXT, ChannelFour_CA TEXT, ChannelOne_CC TEXT,
  ChannelTwo_CC TEXT, ChannelThree_CC TEXT, ChannelFour_CC TEXT);
CREATE TABLE CAMERA_IMAGEREGISTRATION_T (CamSN TEXT, CamBand TEXT,
  CamHomography1 REAL, CamHomography2 REAL, CamHomography3 REAL, CamHomography4 REAL,
  CamHomography5 REAL, CamHomography6 REAL, CamHomography7 REAL, CamHomography8 REAL,
  CamHomography9 REAL);
CREATE TABLE CAMERA_OUTPUT_T (CamSN TEXT, OutputPath TEXT, RunTag TEXT);
CREATE TABLE CUSTOMINDEX_INFO_T (name TEXT UNIQUE NOT NULL, formula TEXT, sensor INTEGER,
  model INTEGER, splicing INTEGER, division INTEGER, bandType INTEGER, indexOrder INTEGER,
  isEnable INTEGER, band1 TEXT, band2 TEXT, band3 TEXT, band4 TEXT, band5 TEXT,
  band6 TEXT, mark TEXT);
"""

save_path = os.path.join(os.path.abspath(base), "pictures")
tmp = target + ".tmp%d" % os.getpid()
try:
    db = sqlite3.connect(tmp)
    db.executescript(schema)
    db.execute("INSERT INTO HIGHT_INFO_T VALUES (1, ?, 1, 1, ?, 0, 0, ?, ?, 0, 0)",
               (save_path, "", "2000-01-01 03:00:00", "2000-01-01 04:00:00"))
    db.execute("INSERT INTO LOCAL_INFO_T VALUES (1, ?, ?, ?, ?, ?)",
               (env["MSD_LOCAL_IP"], "", ports[0], ports[1], ports[2]))
    db.execute("INSERT INTO USER_INFO_T VALUES (?, ?, ?, 0, ?)",
               (user_id, user_name, packed, ""))
    db.commit()
    db.close()
    os.link(tmp, target)  # fails rather than replace a database made meanwhile
finally:
    if os.path.exists(tmp):
        os.unlink(tmp)
print(target)
'
