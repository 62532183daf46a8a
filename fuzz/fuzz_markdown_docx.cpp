// libFuzzer target: Markdown -> DOCX in classic and GitHub-flavoured mode; the package must be
// sound (fuzz_support.h says how it is checked).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::convert_and_check(fuzz_support::make_case(data, size), fuzz_support::Format::Docx);
    return 0;
}
