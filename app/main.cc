// Trawlfeed: one start is one run in the current working folder, or the
// usage text or the version that an option asks for.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/run_driver.h"
#include "app/settings.h"
#include "app/system_env.h"
#include "base/sys/console.h"
#include "base/sys/work_folder.h"

// ConsoleInit runs before any line is printed. The options are parsed without argv[0].
int main(int argc, char** argv) {
  trawlfeed::ConsoleInit();
  const trawlfeed::ProgramOptions options =
      trawlfeed::ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
  // Help, version and refused options end the start before the working folder or the settings are
  // touched.
  switch (options.action) {
    case trawlfeed::ProgramAction::kShowHelp:
      for (std::string_view line : trawlfeed::HelpLines()) trawlfeed::PrintLine(line);
      return trawlfeed::kRunEnded;
    case trawlfeed::ProgramAction::kShowVersion:
      trawlfeed::PrintLine(trawlfeed::VersionLine());
      return trawlfeed::kRunEnded;
    case trawlfeed::ProgramAction::kRefuse:
      trawlfeed::PrintErrorLine(options.error);
      return trawlfeed::kRunFailed;
    case trawlfeed::ProgramAction::kRun: break;
  }
  trawlfeed::SystemWorkFolder folder;
  std::string error;
  const std::optional<trawlfeed::Settings> settings =
      trawlfeed::LoadSettings(folder, trawlfeed::ProcessEnvironment, &error);
  std::optional<trawlfeed::SettingValues> values;
  // Settings are checked only when they loaded. Either failure leaves values empty and error
  // holding the message, so one branch prints both.
  if (settings) values = trawlfeed::CheckSettings(*settings, &error);
  if (!values) {
    trawlfeed::PrintErrorLine(error);
    return trawlfeed::kRunFailed;
  }
  trawlfeed::RunOptions run = options.run;
  // report_days is copied before values is moved into the environment; after the move, *values
  // must not be read.
  run.report_days = values->report_days;
  trawlfeed::SystemEnv env = trawlfeed::SystemEnv::FromSettings(std::move(*values));
  return trawlfeed::RunDriver(env, folder, run);
}
