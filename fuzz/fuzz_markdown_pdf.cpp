// libFuzzer target: Markdown -> PDF in classic and GitHub-flavoured mode (links, outline,
// contents pages filled in after the body, tables, pictures, footnotes); the document must parse
// without repairs.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_support::convert_and_check(fuzz_support::make_case(data, size), fuzz_support::Format::Pdf);
    return 0;
}
