# Writes a translation unit that refers to every export through the public header, so that a
# name on the export list that the header does not declare fails the build. Compiled as C++, it
# also asserts that every export is declared noexcept.
file(STRINGS ${LIST} lines)
set(body "#include \"mivra.h\"\n\nvoid (*const mivra_header_check[])(void) = {\n")
set(noexcept_checks "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  string(APPEND body "    (void (*)(void))&${name},\n")
  string(APPEND noexcept_checks "static_assert(mivra_throws_nothing<decltype(${name})>::value, \"${name} is not noexcept\");\n")
endforeach()
string(APPEND body "    0\n};\n")
string(APPEND body "\n#ifdef __cplusplus\n"
       "template <typename F>\nstruct mivra_throws_nothing {\n  static constexpr bool value = false;\n};\n"
       "template <typename R, typename... A>\nstruct mivra_throws_nothing<R(A...) noexcept> {\n  static constexpr bool value = true;\n};\n"
       "${noexcept_checks}#endif\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
