#pragma once

#include "PagePool.h"

// webtavrin-render --batch: loads the pages that webtavrin-harvest asks for on standard input in
// one pool of hidden pages, and prints a record for each page on standard output as it finishes
// (see BatchRecords.h). Runs the application's event loop until the requests have ended and
// every page is done; gives the exit status.
struct RenderBatchSettings {
    PagePoolOptions pool;
    int pages = 1; // each input and up to pages - 1 pages that follow it (search results)
};

int runRenderBatch(const RenderBatchSettings &settings);
