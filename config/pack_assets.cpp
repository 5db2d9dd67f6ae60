// Build-time tool: packs every file below the page folder into a C++ source
// holding one Brotli stream per file, as constant arrays.
//
//   pack_assets <ui folder> <output .cpp>
//
// Streams use window bits 22 and the best quality, so a file of up to 16 MiB
// becomes one meta-block marked last. Names starting with "." are left out
// (editor and VCS litter).

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::vector<std::uint8_t> body;
  std::size_t unpacked = 0;
};

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bits of a Brotli stream, least significant first.
struct BitReader {
  const std::vector<std::uint8_t>& b;
  std::size_t pos = 0;
  bool ok = true;
  std::uint32_t take(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      if (pos / 8 >= b.size()) {
        ok = false;
        return 0;
      }
      v |= static_cast<std::uint32_t>((b[pos / 8] >> (pos % 8)) & 1u) << i;
    }
    return v;
  }
};

// True when the stream opens with window bits 22 and one last, non-empty
// meta-block whose length is the whole file.
bool single_last_metablock(const std::vector<std::uint8_t>& s, std::size_t size) {
  BitReader r{s};
  if (r.take(1) != 1 || r.take(3) != 5) return false;  // WBITS = 17 + 5
  if (r.take(1) != 1) return false;                    // ISLAST
  if (r.take(1) != 0) return false;                    // ISLASTEMPTY
  std::uint32_t nibbles = r.take(2);
  if (nibbles == 3) return false;  // metadata block
  std::uint64_t mlen = 0;
  for (std::uint32_t i = 0; i < (nibbles + 4) * 4; ++i) mlen |= static_cast<std::uint64_t>(r.take(1)) << i;
  return r.ok && mlen + 1 == size;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(in.size());
  if (out_size == 0) out_size = in.size() + 1024;
  std::vector<std::uint8_t> out(out_size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &out_size,
                             out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

bool round_trips(const std::vector<std::uint8_t>& packed, const std::vector<std::uint8_t>& original) {
  std::vector<std::uint8_t> back(original.size() + 1);
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(packed.size(), packed.data(), &back_size, back.data()) != BROTLI_DECODER_RESULT_SUCCESS) {
    return false;
  }
  back.resize(back_size);
  return back == original;
}

std::string cxx_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool hidden(const fs::path& rel) {
  for (const fs::path& part : rel) {
    std::string s = part.string();
    if (!s.empty() && s[0] == '.') return true;
  }
  return false;
}

std::string generate(const std::vector<Entry>& entries) {
  std::ostringstream o;
  o << "// Generated from ui/ by pack_assets at build time. Do not edit.\n"
       "#include \"config/packed_assets.h\"\n\n"
       "namespace vantrel::config {\n";
  if (entries.empty()) {
    o << "\nPackedAssets packed_assets() { return PackedAssets{}; }\n\n}  // namespace vantrel::config\n";
    return o.str();
  }
  o << "namespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    o << "// " << e.key << ": " << e.unpacked << " bytes, packed " << e.body.size() << "\n";
    o << "constexpr std::uint8_t kBody" << i << "[" << e.body.size() << "] = {";
    for (std::size_t j = 0; j < e.body.size(); ++j) {
      if (j % 20 == 0) o << "\n   ";
      o << ' ' << static_cast<unsigned>(e.body[j]) << ',';
    }
    o << "\n};\n\n";
  }
  o << "constexpr PackedAsset kEntries[" << entries.size() << "] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    o << "    {std::string_view(" << cxx_string(e.key) << ", " << e.key.size()
      << "), std::span<const std::uint8_t>(kBody" << i << ")},\n";
  }
  o << "};\n\n}  // namespace\n\n"
       "PackedAssets packed_assets() { return PackedAssets{std::span<const PackedAsset>(kEntries), {}, {}}; }\n\n"
       "}  // namespace vantrel::config\n";
  return o.str();
}

}  // namespace

// Build settings that the page takes in: "@NAME@" in a .html file becomes VALUE.
using Substitutions = std::vector<std::pair<std::string, std::string>>;

void substitute(std::vector<std::uint8_t>& data, const Substitutions& subs) {
  std::string text(data.begin(), data.end());
  for (const auto& [name, value] : subs) {
    const std::string token = "@" + name + "@";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
      text.replace(at, token.size(), value);
  }
  data.assign(text.begin(), text.end());
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: pack_assets <ui folder> <output .cpp> [NAME=VALUE ...]\n";
    return 2;
  }
  Substitutions subs;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "pack_assets: expected NAME=VALUE, got " << arg << "\n";
      return 2;
    }
    subs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
  }
  try {
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    if (!fs::is_directory(root)) throw std::runtime_error("no folder " + root.string());
    std::vector<Entry> entries;
    {
      for (const fs::directory_entry& de : fs::recursive_directory_iterator(root)) {
        if (!de.is_regular_file()) continue;
        const fs::path rel = fs::relative(de.path(), root);
        if (hidden(rel)) continue;
        Entry e;
        e.key = "/" + rel.generic_string();
        std::vector<std::uint8_t> data = read_file(de.path());
        if (rel.extension() == ".html") substitute(data, subs);
        e.unpacked = data.size();
        e.body = compress(data);
        if (!round_trips(e.body, data)) throw std::runtime_error(e.key + ": packed stream does not unpack");
        if (!data.empty() && !single_last_metablock(e.body, data.size())) {
          std::cerr << "pack_assets: warning: " << e.key
                    << " is not one last meta-block with window bits 22 (first byte 0x" << std::hex
                    << static_cast<unsigned>(e.body[0]) << std::dec << ")\n";
        }
        entries.push_back(std::move(e));
      }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    const std::string text = generate(entries);
    const fs::path tmp = output.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, output);
  } catch (const std::exception& ex) {
    std::cerr << "pack_assets: " << ex.what() << "\n";
    return 1;
  }
  return 0;
}
