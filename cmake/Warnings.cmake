# The warnings every C++ target of the project is built with. CI adds -Werror, so the
# tree stays clean under both compilers it builds with (gcc and clang).
# Designated initialisers that leave fields at their defaults are the house style for
# records, so -Wmissing-field-initializers (part of -Wextra) is left out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wshadow;-Wno-missing-field-initializers>")
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang's -Wshadow leaves out what gcc's covers (a constructor argument that hides a
  # member, a lambda's local): -Wshadow-all takes those in as well.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wshadow-all;-Wno-missing-field-initializers>")
endif()
