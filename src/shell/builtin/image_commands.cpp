// The image group: image objects held in the shell's resource table.
#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/images.h"
#include "shell/builtin/state.h"

namespace vantrel::shell::builtin {
namespace {

// A construction error passes through as the rejection; on success the shared image goes into the
// resource table and the answer is its new resource id.
BuiltinResult keep(BuiltinCall& call, ImageResult image) {
  if (!image) return fail(image.error());
  return JsonValue::unsigned_integer(builtin_state(call.host).resources.add(std::move(*image)));
}

BuiltinResult from_rgba(BuiltinCall& call) {
  auto rgba = call.args.bytes("rgba");
  if (!rgba) return fail(rgba.error());
  auto width = call.args.u32("width");
  if (!width) return fail(width.error());
  auto height = call.args.u32("height");
  if (!height) return fail(height.error());
  // The pixel data is moved into the image; image_from_rgba rejects a zero side or a length other
  // than width × height × 4.
  return keep(call, image_from_rgba(std::move(*rgba), *width, *height));
}

BuiltinResult from_bytes(BuiltinCall& call) {
  auto bytes = call.args.bytes("bytes");
  if (!bytes) return fail(bytes.error());
  // The host's decoder is passed along as it is; image_from_encoded turns a missing decoder into a
  // "decode failed" rejection.
  return keep(call, image_from_encoded(*bytes, call.host->decode_image));
}

BuiltinResult from_path(BuiltinCall& call) {
  auto path = call.args.text("path");
  if (!path) return fail(path.error());
  return keep(call, image_from_file(*path, call.host->decode_image));
}

std::expected<std::shared_ptr<Image>, std::string> image_of(BuiltinCall& call) {
  auto rid = call.args.u32("rid");
  if (!rid) return fail(rid.error());
  // get_as is given "an image" as the expected kind for its error text when the id is absent or
  // names another kind of resource.
  return builtin_state(call.host).resources.get_as<Image>(*rid, "an image");
}

BuiltinResult rgba(BuiltinCall& call) {
  auto image = image_of(call);
  if (!image) return fail(image.error());
  // The whole pixel buffer, width × height × 4 bytes, is sent as a JSON byte value.
  return JsonValue::bytes((*image)->rgba());
}

BuiltinResult size(BuiltinCall& call) {
  auto image = image_of(call);
  if (!image) return fail(image.error());
  return size_json((*image)->width(), (*image)->height());
}

}  // namespace

void add_image_commands(HandlerTable& table) {
  table.add("image", "from_rgba", from_rgba);
  table.add("image", "from_bytes", from_bytes);
  table.add("image", "from_path", from_path);
  table.add("image", "rgba", rgba);
  table.add("image", "size", size);
}

}  // namespace vantrel::shell::builtin
