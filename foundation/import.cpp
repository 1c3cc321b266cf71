#include "foundation/import.h"

#include <cstdlib>

#include "foundation/error_reporter.h"

void import_unset(const char* name) {
  error_reporter.fatal("The service %s is not connected.", name);
  std::abort();  // a fatal report that returned (a report inside a report)
}
