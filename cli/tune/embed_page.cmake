# Writes OUTPUT, a source that defines the tuning page: PAGE_DIR/index.html
# with the text of tune.css in place of /*TUNE_CSS*/ and of tune.js in place
# of /*TUNE_JS*/, as bytes (no literal's quoting to get wrong).
file(READ ${PAGE_DIR}/index.html page)
file(READ ${PAGE_DIR}/tune.css css)
file(READ ${PAGE_DIR}/tune.js js)
foreach(marker TUNE_CSS TUNE_JS)
  string(FIND "${page}" "/*${marker}*/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html lacks the marker /*${marker}*/")
  endif()
endforeach()
string(REPLACE "/*TUNE_CSS*/" "${css}" page "${page}")
string(REPLACE "/*TUNE_JS*/" "${js}" page "${page}")
file(WRITE ${OUTPUT}.page "${page}")
file(READ ${OUTPUT}.page hex HEX)
file(REMOVE ${OUTPUT}.page)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," array "${hex}")
string(REPEAT "'....'," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" array "${array}")
file(WRITE ${OUTPUT}.new
  "// Made by embed_page.cmake from the page's files; edit those instead.\n"
  "#include \"cli/tune/tune_page.h\"\n\n"
  "namespace harnox {\nnamespace tune {\n\n"
  "const char kTunePage[] = {\n${array}'\\0'};\n"
  "const std::size_t kTunePageBytes = ${bytes};\n\n"
  "}  // namespace tune\n}  // namespace harnox\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
