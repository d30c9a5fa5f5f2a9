// settings.dat: what reads writes back to bytes that read to the same settings, with
// the password line empty; the update start's count never fails.
#include "FuzzCheck.h"
#include "files/LineFile.h"
#include "files/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Text bytes = fuzzBytes(data, size);
    (void)uploadCountFromSettings(bytes);
    Settings s;
    const SettingsRead r = applySettingsFile(bytes, s);
    if (!r.ok || r.empty)
        return 0;
    const Text written = formatSettings(s);
    LineCursor lines(written);
    lines.next();
    lines.next();
    FUZZ_CHECK(lines.next().isEmpty()); // line 3, the password
    Settings back;
    back.Password = s.Password;
    FUZZ_CHECK(applySettingsFile(written, back).ok);
    FUZZ_CHECK(back == s);
    FUZZ_CHECK(formatSettings(back) == written);
    return 0;
}
