#include "shell/builtin/page_callbacks.h"

#include "shell/builtin/page_callbacks_js.inc"

namespace vantrel::shell::builtin {

std::string_view page_callbacks_script() { return kPageCallbacks; }

std::string callback_invocation(std::uint32_t handler, const base::JsonValue& value) {
  // Compact JSON is a JavaScript expression of the same value.
  std::string script = "window.__vantrel_callbacks__&&window.__vantrel_callbacks__.run(";
  script += std::to_string(handler);
  script += ',';
  base::append_compact_json(script, value);
  script += ");";
  return script;
}

}  // namespace vantrel::shell::builtin
