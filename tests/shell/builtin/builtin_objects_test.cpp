/*
 * Tests the shell's built-in objects. Images are made from RGBA, from encoded bytes or from files
 * through main::decode_image. The ResourceTable hands out ids and checks kinds, and the EventBus
 * keeps listeners per event and web view. Also covered are event name checks, the script text that
 * calls a page callback, bundle_kind read from packager variables, and ArgReader, which reads
 * typed command arguments and words its errors after a fixed pattern.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "main/image_decoder.h"
#include "shell/builtin/arg_readers.h"
#include "shell/builtin/bundle_kind.h"
#include "shell/builtin/event_bus.h"
#include "shell/builtin/images.h"
#include "shell/builtin/page_callbacks.h"
#include "shell/builtin/resource_table.h"

namespace vantrel::shell::builtin {
namespace {

using base::JsonValue;

// Joins a name onto the fixture directory that VANTREL_COMPRESS_FIXTURES gives.
std::filesystem::path fixture(const char* name) { return std::filesystem::path(VANTREL_COMPRESS_FIXTURES) / name; }

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Images, FromRgbaChecksTheSize) {
  auto image = image_from_rgba(std::vector<std::uint8_t>(2 * 3 * 4, 7), 2, 3);
  ASSERT_TRUE(image);
  EXPECT_EQ((*image)->width(), 2u);
  EXPECT_EQ((*image)->height(), 3u);
  EXPECT_EQ((*image)->rgba().size(), 24u);
  // RGBA needs width × height × 4 bytes; 2 × 3 × 4 = 24, so 23 bytes are refused.
  EXPECT_EQ(image_from_rgba(std::vector<std::uint8_t>(23), 2, 3).error(),
            "RGBA data of 23 bytes does not fit a 2x3 image, which needs 24");
  EXPECT_EQ(image_from_rgba({}, 0, 3).error(), "an image needs a width and a height above 0, not 0x3");
  // No overflow on the product of large sides.
  EXPECT_FALSE(image_from_rgba(std::vector<std::uint8_t>(16), 0x80000000u, 0x80000000u));
}

TEST(Images, FromEncodedBytesAndFiles) {
  // Through the decoder the program hands the shell.
  const ImageDecoder decode = main::decode_image;
  auto png = image_from_file(fixture("rgba8.png").string(), decode);
  ASSERT_TRUE(png) << png.error();
  auto same = image_from_encoded(read_all(fixture("rgba8.png")), decode);
  ASSERT_TRUE(same);
  // Decoding the file by path and decoding its bytes in memory must give the same pixels.
  EXPECT_EQ((*png)->rgba(), (*same)->rgba());
  EXPECT_EQ((*png)->rgba().size(), std::size_t{(*png)->width()} * (*png)->height() * 4);

  auto gif = image_from_file(fixture("anim.gif").string(), decode);
  ASSERT_TRUE(gif) << gif.error();

  EXPECT_EQ(image_from_encoded(std::vector<std::uint8_t>{1, 2, 3}, decode).error(),
            "decode failed: The image format could not be determined");
  EXPECT_EQ(image_from_file("/nonexistent/x.png", decode).error(),
            "failed to open /nonexistent/x.png: No such file or directory");
  // / opens as a directory, so the failure comes at reading, not opening.
  EXPECT_TRUE(image_from_file("/", decode).error().starts_with("failed to read /: "));
}

// A second resource kind, whose kind_text fills the mismatch message.
struct Thing final : Resource {
  std::string_view kind_text() const override { return "a thing"; }
};

TEST(Resources, IdsAreNeverReusedAndKindsAreChecked) {
  ResourceTable table;
  const ResourceId image = table.add(*image_from_rgba(std::vector<std::uint8_t>(4), 1, 1));
  const ResourceId thing = table.add(std::make_shared<Thing>());
  EXPECT_NE(image, thing);
  EXPECT_TRUE(table.get_as<Image>(image, "an image"));
  EXPECT_EQ(table.get_as<Image>(thing, "an image").error(),
            "resource " + std::to_string(thing) + " is a thing, not an image");
  ASSERT_TRUE(table.close(image));
  EXPECT_EQ(table.close(image).error(), "no resource with id " + std::to_string(image));
  EXPECT_EQ(table.get(image).error(), "no resource with id " + std::to_string(image));
  const ResourceId next = table.add(std::make_shared<Thing>());
  // Ids keep rising after a close, so the closed image's id is not handed out again.
  EXPECT_GT(next, thing);
  EXPECT_EQ(table.size(), 2u);
}

TEST(EventBus, ListenersByEventAndWebView) {
  EventBus bus;
  // listen takes the web view, the event name and the handler, and returns a listener id. unlisten
  // removes that listener only when the web view and event match as well.
  const auto a = bus.listen(1, "ping", 10);
  const auto b = bus.listen(2, "ping", 11);
  bus.listen(1, "pong", 12);
  ASSERT_EQ(bus.listeners_of("ping").size(), 2u);
  EXPECT_EQ(bus.listeners_of("ping")[0].handler, 10u);
  bus.unlisten(2, "ping", a);  // another web view's listener stays
  bus.unlisten(1, "pong", a);  // so does one of another event
  EXPECT_EQ(bus.listeners_of("ping").size(), 2u);
  bus.unlisten(2, "ping", b);
  bus.unlisten(2, "ping", b);  // twice is no error
  EXPECT_EQ(bus.listeners_of("ping").size(), 1u);
  // After the removals only web view 1's listeners remain, ping a and pong 12, so forgetting it
  // empties the bus.
  bus.forget_webview(1);
  EXPECT_EQ(bus.size(), 0u);
}

TEST(EventBus, EventNames) {
  // The accepted names here use ASCII letters, digits and : / _ -. Empty names, spaces, dots,
  // non-ASCII letters and quotes are refused.
  for (const char* good : {"ping", "app:ready", "a/b_c-d", "X9"}) EXPECT_TRUE(check_event_name(good)) << good;
  for (const char* bad : {"", "a b", "a.b", "名", "a\"b"}) EXPECT_FALSE(check_event_name(bad)) << bad;
}

TEST(PageCallbacks, TheInvocationCarriesTheValueAsJson) {
  // The call is guarded on the callbacks object existing. The value is written as JSON with the
  // quote escaped, while </script> and U+2028 are left as they are.
  EXPECT_EQ(callback_invocation(7, JsonValue::object({{"event", JsonValue::string("a\"</script>\u2028")}})),
            "window.__vantrel_callbacks__&&window.__vantrel_callbacks__.run(7,{\"event\":\"a\\\"</script>\u2028\"});");
  EXPECT_NE(page_callbacks_script().find("__vantrel_callbacks__"), std::string_view::npos);
}

TEST(BundleKind, FromThePackagersVariables) {
  // Feeds bundle_kind a lookup over a fixed map instead of the process environment.
  auto with = [](std::map<std::string, std::string> env) {
    return bundle_kind([env = std::move(env)](std::string_view name) -> std::optional<std::string> {
      auto found = env.find(std::string(name));
      return found == env.end() ? std::nullopt : std::optional(found->second);
    });
  };
  EXPECT_EQ(with({}), std::nullopt);
  EXPECT_EQ(with({{"APPIMAGE", "/home/u/Vantrel.AppImage"}}), "appimage");
  EXPECT_EQ(with({{"FLATPAK_ID", "app.vantrel.desktop"}}), "flatpak");
  EXPECT_EQ(with({{"SNAP", "/snap/vantrel/1"}}), "snap");
  // An empty APPIMAGE counts as unset.
  EXPECT_EQ(with({{"APPIMAGE", ""}}), std::nullopt);
}

// Dereferences the parse result, so the text must be valid JSON.
InvokeArgs parsed(const char* json) { return *base::parse_json(json); }

template <class T>
std::string error_of(const std::expected<T, ArgumentError>& read) {
  // Gives the text that shell_error_text makes of the error, which the assertions compare in full.
  return shell_error_text(read.error());
}

TEST(BuiltinArguments, NumbersListsAndPositions) {
  const InvokeArgs args =
      parsed(R"({"rid":7,"big":4294967296,"neg":-1,"frac":1.5,"text":"7","items":[1,2,300],"small":[1,2],)"
             R"("names":["a","b"],"mixed":["a",1],"at":{"x":1.5,"y":-2},"bad_at":{"x":1}})");
  // The command name given here appears in every error message below.
  const ArgReader in("shell:menu|append", args);
  EXPECT_EQ(*in.u32("rid"), 7u);
  // 4294967296 is 2^32, one past the u32 range.
  EXPECT_EQ(error_of(in.u32("big")),
            "invalid args `big` for command `shell:menu|append`: invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(error_of(in.u32("neg")),
            "invalid args `neg` for command `shell:menu|append`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of(in.u32("frac")),
            "invalid args `frac` for command `shell:menu|append`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(error_of(in.u32("text")),
            "invalid args `text` for command `shell:menu|append`: invalid type: string \"7\", expected u32");
  EXPECT_EQ(error_of(in.u32("none")),
            "invalid args `none` for command `shell:menu|append`: command shell:menu|append missing required key none");
  EXPECT_EQ(*in.optional_u32("none"), std::nullopt);
  // optional_u32_list returns an optional inside the expected, hence two dereferences.
  EXPECT_EQ(**in.optional_u32_list("items"), (std::vector<std::uint32_t>{1, 2, 300}));
  // Small numbers arrive packed as bytes; they are the same list.
  EXPECT_EQ(**in.optional_u32_list("small"), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(*in.text_list("names"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(error_of(in.text_list("mixed")),
            "invalid args `mixed` for command `shell:menu|append`: invalid type: integer `1`, expected a string");
  // A list packed as bytes is no list of strings; the error names its first element.
  EXPECT_EQ(error_of(in.text_list("small")),
            "invalid args `small` for command `shell:menu|append`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(*in.f64("frac"), 1.5);
  // f64 accepts an integer, here -1.
  EXPECT_EQ(*in.f64("neg"), -1.0);
  auto at = *in.optional_point("at");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 1.5);
  EXPECT_EQ(at->y, -2.0);
  // A point needs both x and y, and bad_at has only x.
  EXPECT_EQ(error_of(in.optional_point("bad_at")),
            "invalid args `bad_at` for command `shell:menu|append`: invalid type: map, expected a position {x, y}");
  // A missing key reads as null through value.
  EXPECT_EQ(*in.value("none"), JsonValue::null());

  // A call whose whole argument is raw bytes has no keys, so a keyed read fails with the
  // bytes-payload message.
  const InvokeArgs raw = RawBytes{{1, 2}};
  EXPECT_EQ(error_of(ArgReader("shell:image|size", raw).u32("rid")),
            "invalid args `rid` for command `shell:image|size`: command shell:image|size expected a value for key rid "
            "but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace vantrel::shell::builtin
