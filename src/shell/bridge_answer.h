// The body that carries one answer back to the bridge script. Made without
// GTK so that it is tested directly.
#pragma once

#include <string>

namespace vantrel::shell {

// The body that carries one answer back to the bridge script. Long arrays of
// integers 0 to 255 in the answer's JSON (a WebP file, say) travel as raw bytes
// after a small JSON header, and the script rebuilds the same value:
//   "o" | "e", then the JSON text                     (nothing worth moving)
//   "b", "o" | "e", u32 little-endian header length,
//        header {"value":<JSON, null where an array stood>,"blobs":[[path,length],...]},
//        the bytes of each array, back to back
// "o" is a success, "e" a rejection. A text that is not JSON goes as it is.
// The body is `head` followed by `tail`, so that neither the text nor the
// lifted bytes are copied once more only to be joined.
struct AnswerBody {
  std::string head;
  std::string tail;
};
AnswerBody encode_answer_body(bool success, std::string json);

}  // namespace vantrel::shell
