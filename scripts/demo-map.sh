#!/usr/bin/env bash
# A small demo map service on loopback: MapServer (CGI under lighttpd) over
# georeferenced images made once from the test pattern generator, so that a
# new user without network access has a map to fetch.
#   demo-map.sh start   start it (or keep the one running) and print the
#                       path of its service definition
#   demo-map.sh stop    stop the one this script started
# RASTREL_DEMO_PORT (default 47811) and RASTREL_DEMO_DIR choose port and folder.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
SRC=$(pwd)
PORT=${RASTREL_DEMO_PORT:-47811}
DIR=${RASTREL_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/Vorn/Rastrel/demo-map}
PIDFILE="$DIR/lighttpd.pid"
URL="http://127.0.0.1:$PORT/cgi-bin/mapserv"
DEFINITION="$DIR/Demo lokalny WMS.ini"

running() {
  [ -f "$PIDFILE" ] || return 1
  local pid; pid=$(cat "$PIDFILE")
  [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$DIR/lighttpd.conf"
}

answers() { curl -fsS -o /dev/null --max-time 5 "$URL?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1" 2>/dev/null; }

stop() {
  if running; then
    local pid; pid=$(cat "$PIDFILE")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
  fi
  rm -f "$PIDFILE"
}

start() {
  for tool in lighttpd /usr/lib/cgi-bin/mapserv /usr/bin/python3 curl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "demo map: $tool is missing" >&2; exit 1; }
  done
  mkdir -p "$DIR/data" "$DIR/www" "$DIR/logs"
  if running && answers; then echo "$DEFINITION"; return 0; fi
  stop
  /usr/bin/python3 "$SRC/scripts/demo_map_data.py" "$DIR/data" >"$DIR/logs/data.log" 2>&1 \
    || { echo "demo map: the images could not be made (see $DIR/logs/data.log)" >&2; exit 1; }
  cat >"$DIR/demo.map" <<MAPFILE
MAP
  NAME "demo"
  STATUS ON
  EXTENT 140000 100000 900000 800000
  SIZE 512 512
  MAXSIZE 4096
  UNITS METERS
  IMAGECOLOR 255 255 255
  SHAPEPATH "data"
  PROJECTION
    "init=epsg:2180"
  END
  OUTPUTFORMAT
    NAME "png"
    DRIVER AGG/PNG
    MIMETYPE "image/png"
    IMAGEMODE RGB
    EXTENSION "png"
  END
  OUTPUTFORMAT
    NAME "jpeg"
    DRIVER AGG/JPEG
    MIMETYPE "image/jpeg"
    IMAGEMODE RGB
    EXTENSION "jpg"
  END
  WEB
    METADATA
      "wms_title"             "Rastrel demo"
      "wms_srs"               "EPSG:2180 EPSG:2176 EPSG:2177 EPSG:2178 EPSG:2179 EPSG:3857 EPSG:4326"
      "wms_enable_request"    "*"
      "wms_getmap_formatlist" "image/png,image/jpeg"
      "wms_encoding"          "UTF-8"
    END
  END
  LAYER
    NAME "poland"
    GROUP "demo"
    TYPE RASTER
    STATUS ON
    DATA "poland_2180_250m.tif"
    PROJECTION
      "init=epsg:2180"
    END
    METADATA
      "wms_title" "Poland, 10 km grid"
    END
    PROCESSING "RESAMPLE=NEAREST"
  END
  LAYER
    NAME "detail"
    GROUP "demo"
    TYPE RASTER
    STATUS ON
    DATA "detail_2180_4m.tif"
    PROJECTION
      "init=epsg:2180"
    END
    METADATA
      "wms_title" "Detail, 100 m grid"
    END
    PROCESSING "RESAMPLE=NEAREST"
  END
END
MAPFILE
  cat >"$DIR/mapserver.conf" <<CONF
CONFIG
  ENV
    MS_MAPFILE "$DIR/demo.map"
  END
END
CONF
  cat >"$DIR/lighttpd.conf" <<CONF
server.modules = ( "mod_alias", "mod_setenv", "mod_cgi" )
server.bind = "127.0.0.1"
server.port = $PORT
server.document-root = "$DIR/www"
server.errorlog = "$DIR/logs/lighttpd-error.log"
server.pid-file = "$PIDFILE"
alias.url = ( "/cgi-bin/" => "/usr/lib/cgi-bin/" )
\$HTTP["url"] =~ "^/cgi-bin/" { cgi.assign = ( "" => "" ) }
setenv.add-environment = ( "MAPSERVER_CONFIG_FILE" => "$DIR/mapserver.conf" )
CONF
  lighttpd -tt -f "$DIR/lighttpd.conf" >/dev/null
  # lighttpd goes to the background by itself and writes its PID file.
  lighttpd -f "$DIR/lighttpd.conf"
  for _ in $(seq 1 100); do answers && break; sleep 0.1; done
  answers || { echo "demo map: no answer on $URL (port $PORT busy?)" >&2; stop; exit 1; }
  # 250 m tiles of 500 px in the 1992 system; ANSI text with CR LF as the program keeps it.
  printf '%s\r\n' "[Setup]" "Service_name=WMS" "ServerUrl=$URL" \
    "ServerUrlParams=SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:2180&LAYERS=demo&STYLES=&FORMAT=image/png" \
    "LicenseUrl=" "Projection=EPSG:2180" "Extension=png" "FileNameTemplate=demo_\$x_\$y" \
    "SizeX=250,000" "SizeY=250,000" "BlockSizeX=500" "BlockSizeY=500" >"$DEFINITION"
  echo "$DEFINITION"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
