#pragma once

// The fault plan of the tests' builds: the n-th file operation of a process
// made to fail with a chosen errno, as a full disk or a failing device
// would, and the operations of a clean run counted. It is the platform's
// fault seam (platform/test_seams.h) as a test build links it, ahead of the
// platform library's own, which fails nothing; the programs a board runs
// never hold it.

#include "platform/test_seams.h"

namespace talvenor::platform {

struct FaultPlan {
  FileOperation operation = FileOperation::kOpen;
  long occurrence = 0;  // counting from 1; 0 fails nothing
  int error = 0;        // the errno the operation fails with
};

// Replaces the plan and starts every count again at 0.
void setFaultPlan(const FaultPlan& plan);
// How many operations of that kind the process has made since the last plan.
long fileOperationCount(FileOperation operation);

}  // namespace talvenor::platform
