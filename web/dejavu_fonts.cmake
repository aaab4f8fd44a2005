# Copies the DejaVu faces the web player ships into TO and writes their face table, fonts.txt:
# one line per face, FAMILY<TAB>BOLD<TAB>ITALIC<TAB>FILE. Run with cmake -DFROM=.. -DTO=.. -P.
set(faces
  "DejaVu Sans|0|0|DejaVuSans.ttf"
  "DejaVu Sans|1|0|DejaVuSans-Bold.ttf"
  "DejaVu Sans|0|1|DejaVuSans-Oblique.ttf"
  "DejaVu Sans|1|1|DejaVuSans-BoldOblique.ttf"
  "DejaVu Serif|0|0|DejaVuSerif.ttf"
  "DejaVu Serif|1|0|DejaVuSerif-Bold.ttf"
  "DejaVu Serif|0|1|DejaVuSerif-Italic.ttf"
  "DejaVu Serif|1|1|DejaVuSerif-BoldItalic.ttf"
  "DejaVu Sans Mono|0|0|DejaVuSansMono.ttf"
  "DejaVu Sans Mono|1|0|DejaVuSansMono-Bold.ttf"
  "DejaVu Sans Mono|0|1|DejaVuSansMono-Oblique.ttf"
  "DejaVu Sans Mono|1|1|DejaVuSansMono-BoldOblique.ttf")
file(MAKE_DIRECTORY ${TO})
set(table "")
foreach(face ${faces})
  string(REPLACE "|" ";" parts "${face}")
  list(GET parts 0 family)
  list(GET parts 1 bold)
  list(GET parts 2 italic)
  list(GET parts 3 name)
  if(NOT EXISTS ${FROM}/${name})
    message(FATAL_ERROR "The web player's font ${FROM}/${name} is missing (fonts-dejavu-core)")
  endif()
  file(COPY ${FROM}/${name} DESTINATION ${TO})
  string(APPEND table "${family}\t${bold}\t${italic}\t${name}\n")
endforeach()
file(WRITE ${TO}/fonts.txt "${table}")
