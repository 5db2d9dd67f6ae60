// The token characters of HTTP: letters, digits and ! # $ % & ' * + - . ^ _ ` | ~.
#pragma once

namespace vantrel::relay {

// Letters and digits are tested by ASCII range, so bytes above 127, control characters, spaces and
// separators such as ( ) , / : ; and " are rejected.
constexpr bool is_token_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

}  // namespace vantrel::relay
