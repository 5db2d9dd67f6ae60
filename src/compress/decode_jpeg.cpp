// JPEG through libjpeg-turbo with its default decoding settings: grey stays grey,
// colour comes out as RGB (CMYK and YCCK converted here); no orientation is applied.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "compress/decode.h"

namespace vantrel::compress {

namespace {

// A progressive file can repeat scans over the whole image; past this many it is taken as hostile.
constexpr int kMaxScans = 500;

// libjpeg's few row buffers (proportional to the width) are not counted by max_memory_to_use.
constexpr std::uint64_t kJpegRowOverheadPerPixel = 64;
constexpr std::uint64_t kJpegFixedOverhead = 1024 * 1024;

enum class Abort { None, Error, TooManyScans };

// Owns one decompressor. Its error manager never exits the process: errors longjmp back into
// the guarded calls below, which own nothing with a destructor.
struct JpegDecoder {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  Abort abort = Abort::None;
  bool created = false;

  JpegDecoder() {
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = &on_error;
    err.emit_message = &on_message;
    err.output_message = [](j_common_ptr) {};
    progress.progress_monitor = &on_progress;
    cinfo.client_data = this;  // kept by jpeg_create_decompress
  }
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  static JpegDecoder& of(j_common_ptr c) { return *static_cast<JpegDecoder*>(c->client_data); }

  [[noreturn]] static void on_error(j_common_ptr c) {
    JpegDecoder& self = of(c);
    if (self.abort == Abort::None) self.abort = Abort::Error;
    std::longjmp(self.jump, 1);
  }

  // Warnings are corrupt-data notices that libjpeg works around, except running out of
  // data: a truncated file is refused rather than padded with grey.
  static void on_message(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) on_error(c);
    if (level < 0) c->err->num_warnings++;
  }

  static void on_progress(j_common_ptr c) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) {
      of(c).abort = Abort::TooManyScans;
      std::longjmp(of(c).jump, 1);
    }
  }
};

// The guarded calls: setjmp lives in these plain functions so that a longjmp from libjpeg
// skips no C++ destructor.
bool read_header(JpegDecoder& d, const std::uint8_t* data, std::size_t size) {
  if (setjmp(d.jump)) return false;
  d.created = true;
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

bool calc_output(JpegDecoder& d, J_COLOR_SPACE out_space) {
  if (setjmp(d.jump)) return false;
  d.cinfo.out_color_space = out_space;
  jpeg_calc_output_dimensions(&d.cinfo);
  return true;
}

// Rows asked of libjpeg at once.
int band_height(const jpeg_decompress_struct& cinfo) {
  return cinfo.rec_outbuf_height < 1 ? 1 : cinfo.rec_outbuf_height > 16 ? 16 : cinfo.rec_outbuf_height;
}

// Adobe writes CMYK inverted (0 is full ink); others store it plainly.
inline std::uint8_t cmyk_channel(unsigned c, unsigned k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    k = 255 - k;
  }
  return static_cast<std::uint8_t>((c * k + 127) / 255);
}

// Decodes straight into `out` (rows of `row_bytes`); CMYK goes through `scratch`, one
// rec_outbuf_height band of 4-byte pixels, and is converted to RGB row by row.
bool read_pixels(JpegDecoder& d, std::uint8_t* out, std::size_t row_bytes, bool cmyk, std::uint8_t* scratch) {
  if (setjmp(d.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  const JDIMENSION width = d.cinfo.output_width;
  const int band = band_height(d.cinfo);
  const bool inverted = d.cinfo.saw_Adobe_marker;
  JSAMPROW rows[16];
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    const JDIMENSION first = d.cinfo.output_scanline;
    JDIMENSION want = d.cinfo.output_height - first;
    if (want > static_cast<JDIMENSION>(band)) want = static_cast<JDIMENSION>(band);
    for (JDIMENSION i = 0; i < want; ++i) {
      rows[i] = cmyk ? scratch + std::size_t{i} * width * 4 : out + (std::size_t{first} + i) * row_bytes;
    }
    const JDIMENSION got = jpeg_read_scanlines(&d.cinfo, rows, want);
    if (got == 0) ERREXIT(&d.cinfo, JERR_INPUT_EMPTY);
    if (cmyk) {
      for (JDIMENSION i = 0; i < got; ++i) {
        const std::uint8_t* src = scratch + std::size_t{i} * width * 4;
        std::uint8_t* dst = out + (std::size_t{first} + i) * row_bytes;
        for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 3) {
          dst[0] = cmyk_channel(src[0], src[3], inverted);
          dst[1] = cmyk_channel(src[1], src[3], inverted);
          dst[2] = cmyk_channel(src[2], src[3], inverted);
        }
      }
    }
  }
  // The rest of the file (trailing markers) is not needed; destroying the decoder releases all.
  return true;
}

ImageError jpeg_failure(JpegDecoder& d) {
  if (d.abort == Abort::TooManyScans) {
    return ImageError::format_error(
        ImageFormat::Jpeg, "Too many scans in a progressive file (more than " + std::to_string(kMaxScans) + ")");
  }
  switch (d.err.msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: return ImageError::memory_limit();
    case JERR_IMAGE_TOO_BIG: return ImageError::dimension_limit();
    default: {
      char text[JMSG_LENGTH_MAX] = {};
      d.err.format_message(reinterpret_cast<j_common_ptr>(&d.cinfo), text);
      return ImageError::format_error(ImageFormat::Jpeg, text);
    }
  }
}

}  // namespace

DecodeOutcome decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t limit) {
  JpegDecoder d;
  if (!read_header(d, data.data(), data.size())) return refuse(jpeg_failure(d));

  J_COLOR_SPACE out_space = JCS_RGB;
  SampleLayout layout = SampleLayout::Rgb8;
  bool cmyk = false;
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      out_space = JCS_GRAYSCALE;
      layout = SampleLayout::Grey8;
      break;
    case JCS_YCbCr:
    case JCS_RGB: break;
    case JCS_CMYK:
    case JCS_YCCK:
      out_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      return refuse(
          ImageError::unsupported_color(ImageFormat::Jpeg, std::to_string(d.cinfo.num_components) + " components"));
  }
  if (!calc_output(d, out_space)) return refuse(jpeg_failure(d));

  const JDIMENSION width = d.cinfo.output_width;
  const JDIMENSION height = d.cinfo.output_height;
  const auto bytes = sample_bytes_within(width, height, layout, limit);
  if (!bytes) return refuse(ImageError::memory_limit());

  // Whatever the samples leave is libjpeg's: its whole-image coefficient buffer (progressive
  // files) is held to max_memory_to_use, and without backing store it fails instead of growing.
  const std::uint64_t scratch_bytes = cmyk ? std::uint64_t{width} * 4 * band_height(d.cinfo) : 0;
  const std::uint64_t rows = std::uint64_t{width} * kJpegRowOverheadPerPixel + kJpegFixedOverhead + scratch_bytes;
  if (*bytes + rows > limit) return refuse(ImageError::memory_limit());
  // Zero would mean "no limit" to libjpeg.
  const std::uint64_t left = limit - *bytes - rows;
  d.cinfo.mem->max_memory_to_use = static_cast<long>(left > 0 ? left : 1);

  DecodedImage image = allocate_image(width, height, layout);
  std::unique_ptr<std::uint8_t[]> scratch;
  if (cmyk) scratch = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(scratch_bytes));
  if (!read_pixels(d, image.samples.get(), image.row_bytes(), cmyk, scratch.get())) return refuse(jpeg_failure(d));
  return image;
}

}  // namespace vantrel::compress
