// Writing the report: merging the run's new entries into the history,
// sorting, moving the old ones to their archives, and saving the whole file
// in one safe step.
#include "report/report_writer.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "report/history_reader.h"
#include "report/report_archive.h"
#include "report/report_entry.h"
#include "report/report_format.h"
#include "report/report_layout.h"

namespace trawlfeed {

FileError WriteReport(WorkFolder& folder, const ReportHistory& history,
                      std::vector<std::string> new_entries, const SearchTally& tally,
                      std::string_view build_heading, std::string_view title,
                      const ReportArchives* archives, std::string* failed,
                      std::string_view when) {
  std::span<const std::string_view> old_entries = history.entries();
  std::vector<std::string_view> kept;
  std::string foot;
  if (archives) {
    std::vector<std::string> months;
    const FileError moved =
        MoveOldEntries(folder, history, *archives, build_heading, &kept, &months, failed);
    if (!moved.ok()) return moved;
    if (!std::is_sorted(kept.begin(), kept.end(), std::greater<std::string_view>())) {
      SortEntries(std::span<std::string_view>(kept));
    }
    DropRepeats(kept);
    old_entries = kept;
    foot = ReportFoot(months);
  }
  for (std::string& entry : new_entries) entry += kNewMark;
  // A report this program wrote is in order already: then only the run's
  // new entries need sorting, and the two lists are merged.
  // The merged list holds a view per entry: a few MiB for a large report.
  std::vector<std::string_view> found(new_entries.begin(), new_entries.end());
  SortEntries(found);
  std::vector<std::string_view> all;
  all.reserve(old_entries.size() + found.size());
  if (std::is_sorted(old_entries.begin(), old_entries.end(), std::greater<std::string_view>())) {
    std::merge(old_entries.begin(), old_entries.end(), found.begin(), found.end(),
               std::back_inserter(all), std::greater<std::string_view>());
  } else {
    for (std::string_view entry : old_entries) all.push_back(entry);
    for (std::string_view entry : found) all.push_back(entry);
    SortEntries(all);
  }
  std::vector<std::string_view>().swap(found);
  const ReportNews news{tally, new_entries, when};
  ReportPieces pieces(all, build_heading, title, &news, foot);
  if (failed) *failed = kReportFile;
  return folder.Save(kReportFile, [&pieces] { return pieces.Next(); });
}

}  // namespace trawlfeed
