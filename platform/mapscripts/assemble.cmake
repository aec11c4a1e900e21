# Writes map_load.js: Debian's Leaflet, its stylesheet and ours injected as a
# <style> element, then the offline BMap API; one file, so that the page needs
# only the one script reference. Written to a temporary file and renamed.
file(READ "${LEAFLET_JS}" leaflet)
file(READ "${LEAFLET_CSS}" css)
file(READ "${BMAP_CSS}" ourcss)
file(READ "${BMAP_JS}" bmap)
string(REGEX REPLACE "//# sourceMappingURL=[^\n]*" "" leaflet "${leaflet}")
string(APPEND css "\n${ourcss}")
string(REPLACE "\\" "\\\\" css "${css}")
string(REPLACE "'" "\\'" css "${css}")
string(REPLACE "\r" "" css "${css}")
string(REPLACE "\n" "\\n" css "${css}")
set(inject "(function(){var s=document.createElement('style');s.textContent='${css}';(document.head||document.documentElement).appendChild(s);})();")
file(WRITE "${OUT}.tmp" "/* Offline map API for the web map widget: Leaflet (BSD-2-Clause) and the BMap subset. */\n${leaflet}\n;${inject}\n${bmap}")
file(RENAME "${OUT}.tmp" "${OUT}")
