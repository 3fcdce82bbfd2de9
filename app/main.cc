// Trawlfeed: one start is one run in the current working folder.
#include <string>

#include "app/run_driver.h"
#include "app/system_env.h"
#include "base/console.h"
#include "base/work_folder.h"

int main() {
  trawlfeed::ConsoleInit();
  std::string error;
  std::optional<trawlfeed::SystemEnv> env = trawlfeed::SystemEnv::FromEnvironment(&error);
  if (!env) {
    trawlfeed::PrintLine(error);
    return trawlfeed::kRunFailed;
  }
  trawlfeed::SystemWorkFolder folder;
  return trawlfeed::RunDriver(*env, folder);
}
