#include "pages/PageFormats.h"

#include "pages/TemplatePage.h"

namespace {
void put(PageText &page, const TimeForm &f)
{
    page.put(f.text, f.size);
}
} // namespace

void putHourForm(PageText &page, int seconds)
{
    put(page, hourFormOf(seconds));
}

void putTimeText(PageText &page, int seconds)
{
    put(page, timeFormOf(seconds));
}
