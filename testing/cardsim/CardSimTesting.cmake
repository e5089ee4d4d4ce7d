# Tests against the simulated card behind a private pcscd.
#
# Any folder may use it:
#   include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
#   qel_add_pcscd_test(NAME my_test
#     READERS "SCM Microsystems SPRx32" "Ingenico iHC"
#     IMAGES  ${CARDSIM_IMAGE_DIR}/3.5-in-use.json -
#     [CARDSIM_ARGS 1 --fault remove=5]          # options for the card of reader 1
#     [TIMEOUT 120] [LABELS ...]
#     COMMAND $<TARGET_FILE:my_client> --reader "SCM Microsystems SPRx32 00 00")
# READERS and IMAGES pair by position; the image "-" leaves that reader empty.
# The test runs inside pcscd-harness.sh (see there for the environment it
# gets: CARDSIM_READER_<n>, CARDSIM_LOG_<n>, CARDSIM_LIB, ...). pcsc-lite
# names the readers "<name> 00 00".
#
# Standard images (fixture "cardsim_images", made at test time):
#   ${CARDSIM_IMAGE_DIR}/<profile>-<state>.json with profile 3.0, 3.5, 3.5esign,
#   3.7 and state fresh, in-use, pin-blocked, damaged-record, and esign-full
#   for 3.5esign and 3.7 (every eSign slot holds a key), esign-issued for
#   3.5esign (every slot's key with its records and a certificate, as issued;
#   the eSign cards' card number 98765432109876543210987654321098, the others
#   12345678901234567890123456789012).
#   Codes: transport code ${CARDSIM_TEST_TRANSPORT_CODE}
#   on fresh cards; in use: PIN 123456, PUK 12345678, PIN2 654321, the eSign PIN
#   (references 06, 81 and 86) the PIN.
#   Secure messaging: the CARDSIM_TEST_* keys below (test values only).
# Included from every folder that uses it: the settings below are directory
# variables, so they are set again each time; the image fixture is made once.

set(CARDSIM_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CARDSIM_HARNESS ${CARDSIM_DIR}/pcscd-harness.sh)
set(CARDSIM_IMAGE_DIR ${CMAKE_BINARY_DIR}/testing/cardsim/images)
set(CARDSIM_TEST_TRANSPORT_CODE 70590362)
set(CARDSIM_TEST_ESIGN_MAC_KEY 2B7E151628AED2A6ABF7158809CF4F3C)
set(CARDSIM_TEST_ESIGN_ENC_KEY 000102030405060708090A0B0C0D0E0F)
set(CARDSIM_TEST_37_MAC_KEY 603DEB1015CA71BE2B73AEF0857D7781)
set(CARDSIM_TEST_37_ENC_KEY 1F352C073B6108D72D9810A30914DFF4)
set(CARDSIM_TEST_SN_IFD 5445535449464430)
# Proof keys are the host's (the card never sees them); tests that check
# proofs take these so both sides agree.
set(CARDSIM_TEST_PROOF_KEY_3DES 0123456789ABCDEFFEDCBA9876543210)
set(CARDSIM_TEST_PROOF_KEY_37_ESIGN 00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF)
set(CARDSIM_TEST_PROOF_KEY_37 FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100)
set(CARDSIM_TEST_ENV
  CARDSIM_IMAGES=${CARDSIM_IMAGE_DIR}
  CARDSIM_TRANSPORT_CODE=${CARDSIM_TEST_TRANSPORT_CODE}
  CARDSIM_ESIGN_MAC_KEY=${CARDSIM_TEST_ESIGN_MAC_KEY}
  CARDSIM_ESIGN_ENC_KEY=${CARDSIM_TEST_ESIGN_ENC_KEY}
  CARDSIM_37_MAC_KEY=${CARDSIM_TEST_37_MAC_KEY}
  CARDSIM_37_ENC_KEY=${CARDSIM_TEST_37_ENC_KEY}
  CARDSIM_SN_IFD=${CARDSIM_TEST_SN_IFD}
  CARDSIM_PROOF_KEY_3DES=${CARDSIM_TEST_PROOF_KEY_3DES}
  CARDSIM_PROOF_KEY_37_ESIGN=${CARDSIM_TEST_PROOF_KEY_37_ESIGN}
  CARDSIM_PROOF_KEY_37=${CARDSIM_TEST_PROOF_KEY_37})

function(qel_add_pcscd_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "READERS;IMAGES;CARDSIM_ARGS;COMMAND;LABELS" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_READERS OR NOT ARG_COMMAND)
    message(FATAL_ERROR "qel_add_pcscd_test needs NAME, READERS and COMMAND")
  endif()
  set(harness_args --bin $<TARGET_FILE_DIR:cardsim>)
  list(LENGTH ARG_READERS count)
  math(EXPR last "${count} - 1")
  # CARDSIM_ARGS: "<reader number> <options...>" groups, a number starts a group.
  set(current 0)
  foreach(item IN LISTS ARG_CARDSIM_ARGS)
    if(item MATCHES "^[0-9]+$")
      set(current ${item})
    else()
      list(APPEND extra_${current} --cardsim-arg ${item})
    endif()
  endforeach()
  foreach(i RANGE ${last})
    list(GET ARG_READERS ${i} reader)
    list(APPEND harness_args --reader ${reader})
    list(LENGTH ARG_IMAGES images)
    if(i LESS images)
      list(GET ARG_IMAGES ${i} image)
      if(NOT image STREQUAL "-")
        math(EXPR n "${i} + 1")
        list(APPEND harness_args --card ${image} ${extra_${n}})
      endif()
    endif()
  endforeach()
  qel_add_fixture_test(NAME ${ARG_NAME} COMMAND ${CARDSIM_HARNESS} ${harness_args} -- ${ARG_COMMAND})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # These are the longest tests: started first (the cost orders a run
  # without the timings of an earlier one), the short ones fill in after.
  set_tests_properties(${ARG_NAME} PROPERTIES
    FIXTURES_REQUIRED cardsim_images
    LABELS "pcscd;${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    COST ${ARG_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${CARDSIM_TEST_ENV}")
endfunction()

# A test that runs PKCS#11 programs over our module: in a sanitizer build
# they load the instrumented module only with the sanitizers' runtime loaded
# first (PKCS11_TEST_PRELOAD, see SoftHsm::ToolPrefix), and the module's
# known leaks are suppressed.
function(qel_pkcs11_peer_test_environment test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/pkcs11/tests/lsan.supp")
  if(QEL_SANITIZE)
    set(preload "")
    foreach(runtime IN ITEMS asan ubsan)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(APPEND preload ":${runtime_path}")
    endforeach()
    string(SUBSTRING "${preload}" 1 -1 preload)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "PKCS11_TEST_PRELOAD=${preload}")
  endif()
endfunction()

get_property(_cardsim_images_added GLOBAL PROPERTY CARDSIM_IMAGES_FIXTURE)
if(NOT _cardsim_images_added)
  set_property(GLOBAL PROPERTY CARDSIM_IMAGES_FIXTURE ON)
  # Made once a build: again only when the image tool or its settings change.
  qel_add_fixture(cardsim_images TEST cardsim_images DIR ${CARDSIM_IMAGE_DIR}
    INPUTS $<TARGET_FILE:cardsim-image> ${CARDSIM_DIR}/make-images.sh ${CARDSIM_DIR}/CardSimTesting.cmake
    COMMAND ${CARDSIM_DIR}/make-images.sh $<TARGET_FILE:cardsim-image>)
  set_tests_properties(cardsim_images PROPERTIES ENVIRONMENT "${CARDSIM_TEST_ENV}" TIMEOUT 300)
endif()
