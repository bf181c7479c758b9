// SPDX-License-Identifier: MIT
#include "Services/DevelopmentUpdateProvider.h"

// Answers disabled before returning; an empty completion is skipped, since calling one would
// throw.
void DevelopmentUpdateProvider::checkForUpdates(Completion completion)
{
    if (completion)
        completion(UpdateCheckResult::disabled());
}
