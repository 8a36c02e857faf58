# Turns the program's icon (a binary PPM, P6, maxval 255) into a C++ source defining
# console::programIcon(). The 48 x 48 image is embedded as is; 16 and 32 are averaged from it.
# Usage: cmake -DINPUT=icon.ppm -DOUTPUT=icon_data.cpp -P embed_icon.cmake
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_icon: pass -DINPUT=<ppm> and -DOUTPUT=<cpp>")
endif()

# The header is ASCII; read it as hex so that pixel bytes after it cannot upset a text read.
file(READ "${INPUT}" head_hex LIMIT 64 HEX)
set(header "")
string(LENGTH "${head_hex}" head_len)
math(EXPR head_bytes "${head_len} / 2")
# Decode the header byte by byte up to the single whitespace that ends the maxval.
set(tokens 0)
set(in_token FALSE)
set(offset -1)
foreach(i RANGE 0 ${head_bytes})
  if(i EQUAL head_bytes)
    break()
  endif()
  math(EXPR at "${i} * 2")
  string(SUBSTRING "${head_hex}" ${at} 2 byte_hex)
  math(EXPR byte "0x${byte_hex}")
  if(byte EQUAL 32 OR byte EQUAL 9 OR byte EQUAL 10 OR byte EQUAL 13)
    if(in_token)
      set(in_token FALSE)
      math(EXPR tokens "${tokens} + 1")
      if(tokens EQUAL 4)
        math(EXPR offset "${i} + 1")
        break()
      endif()
    endif()
    string(APPEND header " ")
  else()
    set(in_token TRUE)
    string(ASCII ${byte} ch)
    string(APPEND header "${ch}")
  endif()
endforeach()
if(NOT header MATCHES "^P6 +([0-9]+) +([0-9]+) +255 *$" OR offset LESS 0)
  message(FATAL_ERROR "embed_icon: ${INPUT} is not a binary PPM (P6, maxval 255) without comments")
endif()
set(width ${CMAKE_MATCH_1})
set(height ${CMAKE_MATCH_2})
if(NOT width EQUAL 48 OR NOT height EQUAL 48)
  message(FATAL_ERROR "embed_icon: the icon must be 48 x 48, ${INPUT} is ${width} x ${height}")
endif()

math(EXPR data_bytes "${width} * ${height} * 3")
file(READ "${INPUT}" data_hex OFFSET ${offset} HEX)
string(LENGTH "${data_hex}" data_len)
math(EXPR expected "${data_bytes} * 2")
if(data_len LESS expected)
  message(FATAL_ERROR "embed_icon: ${INPUT} ends early")
endif()

# Each RGB triple becomes an opaque 0xFFRRGGBB literal, one line per image row.
math(EXPR row_chars "${width} * 6")
math(EXPR last_row "${height} - 1")
set(pixels "")
foreach(row RANGE 0 ${last_row})
  math(EXPR at "${row} * ${row_chars}")
  string(SUBSTRING "${data_hex}" ${at} ${row_chars} row_hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "0xFF\\1u," row_text
         "${row_hex}")
  string(APPEND pixels "    ${row_text}\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by cmake/embed_icon.cmake; do not edit.
#include \"console/icon.h\"

namespace console {

namespace {
const uint32_t iconPixels[${width} * ${height}] = {
${pixels}};
} // namespace

const std::vector<IconImage>& programIcon() {
    static const std::vector<IconImage> images = [] {
        IconImage full{${width}, std::vector<uint32_t>(iconPixels, iconPixels + ${width} * ${height})};
        return std::vector<IconImage>{downscaleIcon(full, 16), downscaleIcon(full, 32), full};
    }();
    return images;
}

} // namespace console
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
