// LeadingNumber on any text, and the number line read back as written.
#include "FuzzCheck.h"
#include "data/NumberText.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Text bytes = fuzzBytes(data, size);
    const double v = LeadingNumber(bytes);
    FUZZ_CHECK(!std::isnan(v));
    (void)roundHalfEven(v);
    (void)leadingInt16(bytes);
    if (size >= 8) {
        std::int64_t n;
        std::memcpy(&n, data, 8);
        n %= (std::int64_t(1) << 53); // exact in a double
        FUZZ_CHECK(LeadingNumber(numberLine(n)) == double(n));
        FUZZ_CHECK(LeadingNumber(plainDecimal(n)) == double(n));
    }
    return 0;
}
