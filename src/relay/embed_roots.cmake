# Writes the certificates of a PEM bundle (comments and blank lines left out)
# into a C++ source as one string literal.
#   cmake -DBUNDLE=<pem file> -DOUTPUT=<cpp file> -P embed_roots.cmake
file(STRINGS "${BUNDLE}" lines)
set(pem "")
set(inside FALSE)
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "-----BEGIN CERTIFICATE-----")
    set(inside TRUE)
    math(EXPR count "${count} + 1")
  endif()
  if(inside)
    string(APPEND pem "${line}\n")
  endif()
  if(line STREQUAL "-----END CERTIFICATE-----")
    set(inside FALSE)
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no certificate in ${BUNDLE}")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Made at build time from ${BUNDLE}.
#include \"relay/root_certificates.h\"

namespace vantrel::relay {

std::string_view compiled_root_certificates() {
  static constexpr char kPem[] = R\"pem(${pem})pem\";
  return {kPem, sizeof kPem - 1};
}

std::size_t compiled_root_certificate_count() { return ${count}; }

}  // namespace vantrel::relay
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
