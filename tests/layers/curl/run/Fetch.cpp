#include "net/DownloadService.h"

#include <QString>
#include <curl/curl.h>
