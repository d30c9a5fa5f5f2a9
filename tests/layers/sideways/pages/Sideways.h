#pragma once
#include "files/LineFile.h"
#include "net/DownloadService.h"
