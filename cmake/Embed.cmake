# Writes a C++ file that holds INPUT's bytes as `extern const char SYMBOL[]` and `SYMBOLSize`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <cstddef>\nextern const char ${SYMBOL}[] = {\n${bytes}'\\0'};\nextern const std::size_t ${SYMBOL}Size = ${size};\n")
