# Writes a C++ source that holds one file's bytes as a module resource of the engine library.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DTYPE=name -DID=number -DFUNCTION=name -P EmbedResource.cmake
# The source defines `const qorv::platform::ModuleResourceTable &qorv::FUNCTION()`.
foreach(var INPUT OUTPUT TYPE ID FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedResource: ${var} is not given")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "EmbedResource: ${INPUT} does not exist")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedResource: ${INPUT} is empty")
endif()
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(line "")
foreach(i RANGE 1 16)
  string(APPEND line "0x[0-9a-f][0-9a-f],")
endforeach()
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")

get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated at build time from ${name}; not a source to edit.
#include \"platform/ModuleResource.h\"

namespace qorv {

namespace {

const unsigned char kBytes[${size}] = {
    ${bytes}
};

const platform::ModuleResource kResources[] = {
    {\"${TYPE}\", ${ID}u, kBytes, sizeof kBytes},
};

} // namespace

const platform::ModuleResourceTable &${FUNCTION}() {
    static const platform::ModuleResourceTable table = {kResources, 1};
    return table;
}

} // namespace qorv
")
