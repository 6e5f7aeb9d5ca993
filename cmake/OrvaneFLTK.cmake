# FLTK as the imported target Orvane::FLTK, found on the machine where this
# runs: in Orvane's own build, and in a program that finds the installed
# package. The exported targets name Orvane::FLTK, never a path, so the
# package stays relocatable. (FLTK 1.3 ships no pkg-config file, and its CMake
# files are not installed everywhere.)
if(NOT TARGET Orvane::FLTK)
  find_library(ORVANE_FLTK_LIBRARY NAMES fltk)
  find_path(ORVANE_FLTK_INCLUDE_DIR FL/Fl.H)
  if(ORVANE_FLTK_LIBRARY AND ORVANE_FLTK_INCLUDE_DIR)
    add_library(Orvane::FLTK UNKNOWN IMPORTED)
    set_target_properties(Orvane::FLTK PROPERTIES
      IMPORTED_LOCATION "${ORVANE_FLTK_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_FLTK_INCLUDE_DIR}")
  endif()
endif()
