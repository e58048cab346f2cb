/*
 * Checks one encrypted file: Prepare runs the password check, and only when it completes does the
 * requested depth go further, either judging the restored start at one engine setting or trying
 * every setting and printing those whose start looks right. Messages go through the host; only the
 * settings found are written to standard output. The source file number that the job uses is
 * closed at the end whatever the outcome, so each file starts the next check with it free.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/tool_messages.h"
#include "engine/transform.h"
#include "jobs/content_check.h"
#include "jobs/decryption_job.h"
#include "jobs/messages.h"
#include "jobs/naming.h"
#include "jobs/printable_name.h"

namespace corvane::cli {
namespace {

// The name the restored file would have: the one the restored-file check judges.
std::string RestoredName(const std::string& file) {
  // When DecryptionNames gives no names, the encrypted file's own name is what gets judged.
  const auto names = DecryptionNames(file, "", std::nullopt);
  return names ? names->out_path : file;
}

void Post(TerminalHost& host, const text::Phrase& phrase) {
  host.PostNotice(phrase.french, phrase.english);
}

JobStatus JudgeStart(JobContext& context, TerminalHost& host, DecryptionJob& job, int level,
                     const std::string& restored_name) {
  const DecryptionJob::RestoredStart start = job.RestoreStart(context, level);
  // A failed restore posts the truncated notice and hands back the job's own status.
  if (start.status != JobStatus::kCompleted) {
    host.PostNotice(messages::kTruncated.french, messages::kTruncated.english);
    return start.status;
  }
  const ContentFit fit = JudgeContent(restored_name, start.bytes, start.output_length);
  // No fit posts the warning for the restored name's last extension and reports kNotLikeItsName.
  if (fit == ContentFit::kNone) {
    const ContentWarning warning = ContentWarningFor(LastExtension(restored_name));
    host.PostNotice(warning.french, warning.english);
    return JobStatus::kNotLikeItsName;
  }
  // At this depth an unjudged start still counts as completed.
  if (fit == ContentFit::kUnjudged) {
    Post(host, text::kStartNotJudged);
    return JobStatus::kCompleted;
  }
  const std::string extension = LastExtension(restored_name);
  const std::string french =
      std::string(text::kStartLooksLikeHead.french) + extension + text::kStartLooksLikeTail.french;
  const std::string english = std::string(text::kStartLooksLikeHead.english) + extension +
                              text::kStartLooksLikeTail.english;
  host.PostNotice(french, english);
  return JobStatus::kCompleted;
}

// One engine setting whose restored start looks right.
struct Candidate {
  int level;
  ContentFit fit;
  // The count that NoiseStretches gives for the restored bytes; fewer ranks higher.
  size_t noise_stretches;
};

// Best first: the strongest fit (the name's own signature, another signature, text, not noise),
// then the fewest stretches of noise (a setting next to the right one may restore the first
// blocks right and noise after them), then the lower setting.
bool Better(const Candidate& a, const Candidate& b) {
  // ContentFit values are compared as numbers, the larger first.
  if (a.fit != b.fit) return a.fit > b.fit;
  if (a.noise_stretches != b.noise_stretches) return a.noise_stretches < b.noise_stretches;
  // Levels are distinct, so two candidates never compare equal and the order is total.
  return a.level < b.level;
}

std::string FoundLine(const Candidate& candidate, const std::string& extension, bool french) {
  std::string why;
  switch (candidate.fit) {
    case ContentFit::kOwnSignature:
      why =
          std::string(text::kFoundOwnHead.In(french)) + extension + text::kFoundOwnTail.In(french);
      break;
    case ContentFit::kOtherSignature:
      why = text::kFoundOtherSignature.In(french);
      break;
    case ContentFit::kText:
      why = text::kFoundText.In(french);
      break;
    // Any fit other than the three named gets the not-noise reason.
    default:
      why = text::kFoundNotNoise.In(french);
      break;
  }
  // A line reads "--engine 3: " followed by the reason.
  return "--engine " + std::to_string(candidate.level) + ": " + why;
}

JobStatus FindEngine(JobContext& context, TerminalHost& host, DecryptionJob& job,
                     const std::string& file, bool french) {
  const std::string restored_name = RestoredName(file);
  std::vector<Candidate> found;
  for (int level = 0; level <= kEngineLevelMax; ++level) {
    // The stop is checked before each level, so a stop throws away the candidates already found
    // and prints nothing.
    if (host.StopRequested()) {
      host.PostNotice(messages::kStopped.french, messages::kStopped.english);
      return JobStatus::kStopped;
    }
    const DecryptionJob::RestoredStart start = job.RestoreStart(context, level);
    // A failed restore at any level ends the search with that status.
    if (start.status != JobStatus::kCompleted) {
      host.PostNotice(messages::kTruncated.french, messages::kTruncated.english);
      return start.status;
    }
    ContentFit fit = JudgeContent(restored_name, start.bytes, start.output_length);
    // A name that says nothing: the content alone is judged.
    if (fit == ContentFit::kUnjudged) fit = JudgeContentAlone(start.bytes, start.output_length);
    // Levels whose start fits neither the name nor the content alone are left out.
    if (fit == ContentFit::kNone || fit == ContentFit::kUnjudged) continue;
    found.push_back({level, fit, NoiseStretches(start.bytes)});
  }
  // No level at all fitting reports kNotLikeItsName.
  if (found.empty()) {
    Post(host, text::kNoEngineFound);
    return JobStatus::kNotLikeItsName;
  }
  std::sort(found.begin(), found.end(), Better);
  const std::string extension = LastExtension(restored_name);
  std::string lines;
  for (const Candidate& candidate : found) {
    // Each line names the encrypted file, not the restored name.
    lines += PrintableName(file) + ": " + FoundLine(candidate, extension, french) + "\n";
  }
  // All lines go out in one write and are flushed at once.
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  return JobStatus::kCompleted;
}

}  // namespace

JobStatus CheckFile(JobContext& context, TerminalHost& host, const CheckRequest& request,
                    const std::string& file) {
  DecryptionJob job;
  // A failed password check returns its status untouched; no depth is tried.
  JobStatus status = job.Prepare(context, file);
  if (status == JobStatus::kCompleted) {
    switch (request.depth) {
      case CheckDepth::kPassword:
        Post(host, text::kPasswordCorrect);
        break;
      case CheckDepth::kRestoredStart:
        status = JudgeStart(context, host, job, request.engine_level, RestoredName(file));
        break;
      case CheckDepth::kFindEngine:
        status = FindEngine(context, host, job, file, request.french);
        break;
    }
  }
  // Closed on every path, a failed Prepare included.
  context.files.CloseNumber(kDecryptSourceNumber);
  return status;
}

}  // namespace corvane::cli
