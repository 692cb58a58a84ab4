# vorda_add_tests_per_file(<target> FILES <source>... [PREFIX <text>] [SUFFIX <text>]
#                          [PROPERTIES <prop> <value>...])
#
# Registers one CTest test per source file of <target>: that file's test suites, run in one
# process. The window tests need this: every process starts wx, GTK and the main window before
# its first test, which costs more than most tests themselves. A failing case is named in the
# test's output (--output-on-failure); to run one case, start the program with --gtest_filter.
function(vorda_add_tests_per_file target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;SUFFIX" "FILES;PROPERTIES")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(path "${file}" ABSOLUTE)
    # The file's suites are read from its source, so a new suite needs no list kept here;
    # CMake reads them again whenever the file changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    file(STRINGS "${path}" lines REGEX "^TEST(_F|_P)?\\(")
    set(suites "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+).*" "\\2" suite "${line}")
      list(APPEND suites "${suite}")
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      message(FATAL_ERROR "${file} holds no test a suite name could be read from")
    endif()
    # A suite split over two files would run in both of their processes (the same file may be
    # registered again with another suffix, to run under other conditions).
    get_property(taken GLOBAL PROPERTY "VORDA_TEST_SUITES_OF_${target}${arg_SUFFIX}")
    foreach(suite IN LISTS suites)
      if(suite IN_LIST taken)
        message(FATAL_ERROR "${file}: suite ${suite} is in another file of ${target} too")
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY "VORDA_TEST_SUITES_OF_${target}${arg_SUFFIX}" ${suites})
    # A parameterised suite's cases are named <instantiation>/<suite>.<case>/<parameter>.
    set(filter "")
    foreach(suite IN LISTS suites)
      string(APPEND filter "${suite}.*:*/${suite}.*:")
    endforeach()
    get_filename_component(name "${file}" NAME_WE)
    set(test_name "${arg_PREFIX}${name}${arg_SUFFIX}")
    # Named as a target, the program is started through the cross-compiling emulator (Wine).
    add_test(NAME "${test_name}" COMMAND ${target} "--gtest_filter=${filter}")
    if(arg_PROPERTIES)
      set_tests_properties("${test_name}" PROPERTIES ${arg_PROPERTIES})
    endif()
  endforeach()
endfunction()
