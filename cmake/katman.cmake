# One static library per subsystem folder, built from every .cpp in it. A
# folder that holds two libraries names the files of one (KAYNAKLAR) and
# leaves them out of the other (HARIC).
function(uzak_katman ad)
  cmake_parse_arguments(K "" "" "BAGIMLI;KAYNAKLAR;HARIC" ${ARGN})
  if(K_KAYNAKLAR)
    list(TRANSFORM K_KAYNAKLAR PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE kaynaklar)
  else()
    file(GLOB kaynaklar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(haric IN LISTS K_HARIC)
    list(REMOVE_ITEM kaynaklar ${CMAKE_CURRENT_SOURCE_DIR}/${haric})
  endforeach()
  if(NOT kaynaklar)
    return()
  endif()
  add_library(${ad} STATIC ${kaynaklar})
  target_include_directories(${ad} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ad} PUBLIC ${K_BAGIMLI})
endfunction()

# One GoogleTest executable per test folder, from every *_test.cpp in it.
function(uzak_testler ad)
  cmake_parse_arguments(K "" "" "BAGIMLI" ${ARGN})
  file(GLOB kaynaklar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT kaynaklar)
    return()
  endif()
  add_executable(${ad} ${kaynaklar})
  target_include_directories(${ad} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ad} PRIVATE ${K_BAGIMLI} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${ad} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ad} ENVIRONMENT "UZAK_KAYNAK=${PROJECT_SOURCE_DIR};UZAK_IKILI=${PROJECT_BINARY_DIR}")
endfunction()

# The sanitizer presets build each target as a few unity files (each one a
# batch of the target's .cpp files), which halves their compile time: the
# Asio and GoogleTest headers are read and their templates made once per
# batch instead of once per file. GCC's -Wsubobject-linkage warns when a type
# from a file's anonymous namespace appears in a type defined in an included
# file, meaning a header that several files share; a batch includes .cpp
# files, each once, so there the warning's premise does not hold.
function(uzak_birlesik_derleme dizin)
  get_property(hedefler DIRECTORY ${dizin} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(hedef IN LISTS hedefler)
    get_target_property(tur ${hedef} TYPE)
    get_target_property(birlesik ${hedef} UNITY_BUILD)
    if(birlesik AND tur MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set_property(TARGET ${hedef} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
                   "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"")
    endif()
  endforeach()
  get_property(altlar DIRECTORY ${dizin} PROPERTY SUBDIRECTORIES)
  foreach(alt IN LISTS altlar)
    uzak_birlesik_derleme(${alt})
  endforeach()
endfunction()
