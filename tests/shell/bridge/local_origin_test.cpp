#include "shell/bridge/local_origin.h"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(LocalOrigin, OnlyDocumentsOfTheOriginItself) {
  struct Case {
    const char* url;
    bool local;
  };
  const Case cases[] = {
      {"vantrel://localhost/", true},
      {"vantrel://localhost/index.html?x#y", true},
      {"vantrel://localhost", false},           // no path: not a document
      {"vantrel://localhost.example/", false},  // another host that starts alike
      {"vantrel://localhost:80/", false},
      {"vantrel://localhos/", false},
      {"https://vantrel://localhost/", false},
      {"blob:vantrel://localhost/0d1e", false},  // the blob's own URL, not the page's
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(on_local_origin(c.url), c.local) << c.url;
  // The extension checks against the origin the app gave it; none gives nothing.
  EXPECT_TRUE(on_origin("vantrel://localhost/", kLocalOrigin));
  EXPECT_FALSE(on_origin("/", ""));
}

}  // namespace
}  // namespace vantrel::shell
