// The multipart form byte for byte, its boundary and the hash behind it.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <regex>
#include <thread>

#include "relay/basic_auth.h"
#include "relay/multipart.h"
#include "relay/siphash.h"

namespace {

using namespace vantrel::relay;

// OpenSSL's SipHash, set to one compression and three finalisation rounds.
std::uint64_t reference_siphash13(SipKey key, std::span<const std::uint8_t> message) {
  // OpenSSL takes the key as 16 bytes: k0 and then k1, each written least significant byte first.
  std::uint8_t raw_key[16];
  for (int i = 0; i < 8; ++i) {
    raw_key[i] = static_cast<std::uint8_t>(key.k0 >> (8 * i));
    raw_key[8 + i] = static_cast<std::uint8_t>(key.k1 >> (8 * i));
  }
  // A null library context and null properties fetch SIPHASH from the default provider.
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // An 8-byte output selects 64-bit SipHash. The round parameters give one compression and three
  // finalisation rounds.
  std::size_t size = 8;
  unsigned c_rounds = 1, d_rounds = 3;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), OSSL_PARAM_END};
  std::uint8_t out[8] = {};
  std::size_t out_length = 0;
  // These are expectations rather than assertions, so a failing OpenSSL call still reaches the
  // frees below.
  EXPECT_EQ(EVP_MAC_init(ctx, raw_key, sizeof raw_key, params), 1);
  EXPECT_EQ(EVP_MAC_update(ctx, message.data(), message.size()), 1);
  EXPECT_EQ(EVP_MAC_final(ctx, out, &out_length, sizeof out), 1);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  std::uint64_t value = 0;
  // The tag is read back little-endian so it compares directly with siphash13's 64-bit result.
  for (int i = 0; i < 8; ++i) value |= std::uint64_t{out[i]} << (8 * i);
  return value;
}

// Lengths 0 to 40 cover the empty message, partial blocks and several full 8-byte blocks. The
// message grows by one byte per pass and each length is hashed with three keys.
TEST(SipHash13, AgreesWithOpenSsl) {
  std::vector<std::uint8_t> message;
  for (int length = 0; length <= 40; ++length) {
    for (SipKey key :
         {SipKey{0, 0}, SipKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL}, SipKey{~0ULL, 0x123456789abcdef0ULL}}) {
      EXPECT_EQ(siphash13(key, message), reference_siphash13(key, message)) << length;
    }
    message.push_back(static_cast<std::uint8_t>(length * 37 + 11));
  }
}

// The n-th call to next(), counting from 1, equals siphash13 of n written as 8 little-endian
// bytes. The counter starts at 1, not 0.
TEST(SipHash13, SequenceHashesTheCounterFromOne) {
  const SipKey key{0x1122334455667788ULL, 0x99aabbccddeeff00ULL};
  KeyedSequence sequence(key);
  for (std::uint64_t n = 1; n <= 5; ++n) {
    std::uint8_t le[8];
    for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(n >> (8 * i));
    EXPECT_EQ(sequence.next(), siphash13(key, le)) << n;
  }
}

TEST(Boundary, FourHexNumbersAndNewOnEveryForm) {
  const std::regex shape("[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}");
  const std::string a = make_boundary();
  const std::string b = make_boundary();
  // Four 16-digit hex groups plus three hyphens give 67.
  EXPECT_EQ(a.size(), 67u);
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_TRUE(std::regex_match(b, shape)) << b;
  EXPECT_NE(a, b);
  // Each thread draws its own key.
  std::string other;
  // A boundary made on a fresh thread must also differ from the main thread's.
  std::thread([&] { other = make_boundary(); }).join();
  EXPECT_TRUE(std::regex_match(other, shape)) << other;
  EXPECT_NE(other, a);
}

// A fixed boundary of the same 67-character shape makes the expected bytes deterministic.
const std::string kBoundary = "0123456789abcdef-fedcba9876543210-0000000000000000-ffffffffffffffff";

// Reads until a read returns 0, at most chunk bytes at a time.
std::string read_all(BodyStream& stream, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    const std::size_t n = stream.read(buffer);
    if (n == 0) return out;
    out.append(buffer.data(), n);
  }
}

TEST(MultipartForm, BytesOnTheWire) {
  const std::vector<std::uint8_t> file = {'P', 'N', 'G', 0, '\r', '\n', 0xff};
  const std::string header =
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: image/png";
  const std::string expected = "--" + kBoundary + "\r\n" + header + "\r\n\r\n" + std::string(file.begin(), file.end()) +
                               "\r\n--" + kBoundary + "--\r\n";
  // Reading in slices of 1, 7, 100 and 65536 bytes must give identical bytes, covering slices that
  // split the framing. A fresh form is built for each size.
  for (std::size_t chunk : {1u, 7u, 100u, 65536u}) {
    MultipartForm form(kBoundary, "a.png", "image/png", file);
    // The fixed overhead of 150 is the opening line (2 + 67 + 2 = 71), the blank line after the
    // head (4) and the closing line (4 + 67 + 4 = 75).
    EXPECT_EQ(form.length(), header.size() + file.size() + 150);
    EXPECT_EQ(read_all(form, chunk), expected) << chunk;
    EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=" + kBoundary);
  }
  // An empty name and an empty file still get the full framing, so the length is the header plus
  // 150.
  MultipartForm empty(kBoundary, "", "image/png", {});
  const std::string empty_header =
      "Content-Disposition: form-data; name=\"file\"; filename=\"\"\r\nContent-Type: image/png";
  EXPECT_EQ(empty.length(), empty_header.size() + 150);
  EXPECT_EQ(read_all(empty, 4096), "--" + kBoundary + "\r\n" + empty_header + "\r\n\r\n\r\n--" + kBoundary + "--\r\n");
}

// Only the quote, the backslash, CR and LF get a backslash placed before them, and CR and LF stay
// in as raw bytes.
TEST(MultipartForm, FileNameEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"photo.jpg", "photo.jpg"},
      {"say \"hi\".png", "say \\\"hi\\\".png"},
      {"C:\\dir\\x.png", "C:\\\\dir\\\\x.png"},
      {"\\\"", "\\\\\\\""},
      {"a\rb\nc", "a\\\rb\\\nc"},
      // Nothing else is changed or percent-encoded.
      {"照片 %41;x=y'.webp", "照片 %41;x=y'.webp"},
      {"tab\there", "tab\there"},
  };
  for (const auto& [name, written] : cases) {
    EXPECT_EQ(part_header(name, "image/gif"),
              "Content-Disposition: form-data; name=\"file\"; filename=\"" + written + "\"\r\nContent-Type: image/gif")
        << name;
  }
}

// Covers each padding length and, through an explicit length of 3, a NUL and high bytes.
TEST(BasicAuthorization, Base64AndPercentDecoding) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(base64_encode(in), out) << in;
  // User and password are percent-decoded before being joined with a colon, so a colon inside the
  // password stays and an empty password leaves a trailing colon.
  EXPECT_EQ(basic_authorization("Aladdin", "open%20sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(basic_authorization("us%40er", "p%3Ass"), "Basic " + base64_encode("us@er:p:ss"));
  EXPECT_EQ(basic_authorization("user", ""), "Basic " + base64_encode("user:"));
}

}  // namespace
