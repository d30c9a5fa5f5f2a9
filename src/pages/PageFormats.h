#pragma once
// Value forms the pages share: the time forms, written straight into a page.
#include "model/TimeText.h"

class PageText;

void putHourForm(PageText &page, int seconds);
void putTimeText(PageText &page, int seconds);
