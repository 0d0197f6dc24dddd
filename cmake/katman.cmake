# One static library per subsystem folder, built from every .cpp in it.
function(uzak_katman ad)
  cmake_parse_arguments(K "" "" "BAGIMLI" ${ARGN})
  file(GLOB kaynaklar CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
