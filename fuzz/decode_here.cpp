// The fuzzers and their replay programs decode in their own process: thousands of inputs a second,
// under the fuzzer's own limits, with no decoding process to start for each.

#include "codec/confined/confined_decode.h"

namespace {

const bool decoding_here = [] {
    confined::run_jobs_in_this_process();
    return true;
}();

}  // namespace
