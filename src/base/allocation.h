// Running out of memory ends the process at once, wherever it happens: one
// line on standard error and an abort, as the runtime of a systems language
// would. Nothing unwinds through the C libraries and no exit code 101 is
// given. The program's global operator new (src/main) and the few buffers
// taken with malloc directly both end here.
#pragma once

#include <cstddef>

namespace vantrel::base {

[[noreturn]] void allocation_failed(std::size_t size);

}  // namespace vantrel::base
