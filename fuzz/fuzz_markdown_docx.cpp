// libFuzzer target: Markdown -> DOCX; every XML part of the package must be well-formed.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::convert_and_check(fuzz_support::make_case(data, size), fuzz_support::Format::Docx);
    return 0;
}
