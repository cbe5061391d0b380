#pragma once

#include "model/StopSignal.h"
#include "net/TransferRules.h"

#include <chrono>
#include <functional>
#include <string>

// What a recorder run takes besides its entry. The defaults are the program's; tests shorten the waits.
struct RecorderOptions {
    std::chrono::milliseconds failureWait{15000}; // the wait after a refused request or a failure
    // While the disk stays full, the wait doubles from one failed run to the next, up to this.
    std::chrono::milliseconds longestDiskFullWait{300000};
    // A run that ends by itself (body over, no free file name) sooner than this after its start waits
    // failureWait too, so a station that answers and hangs up at once is not asked again and again.
    std::chrono::milliseconds shortRunSpan{10000};
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60}; // no byte of headers or body for this long fails the run
    // A read that has data hands it over after this long at the latest, so a slow stream reaches the disk within
    // seconds whatever the buffer's size.
    std::chrono::milliseconds flushSpan{5000};
    // The entry's stop: once requested, a waiting request gives up at once (see Transfer), a waiting read returns
    // what it has, and a request during the wait after a failure ends that wait. Null: no stop is looked for.
    const StopSignal* stopRequested = nullptr;
    // The program's exit: once requested, the wait after a failure ends at once. Null: the wait runs in full.
    const StopSignal* exitRequested = nullptr;
    std::string caFile; // extra CA bundle (tests); empty = the system's
    // Ask stations for track titles ("Icy-MetaData: 1"); their answer may then interleave metadata blocks.
    bool askForTitles = false;
    // When set, every HTTP request of the run asks it several times a second and gives up once it says so: a
    // trial fetch that the user cancels.
    std::function<bool()> abandon;
};

// The options' rules for each request of the run.
inline TransferRules TransferRulesOf(const RecorderOptions& options) {
    return TransferRules{options.connectTimeout, options.stallTimeout, options.caFile, options.stopRequested,
                         options.abandon};
}
