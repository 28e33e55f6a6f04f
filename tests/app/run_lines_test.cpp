// A run's own lines go where the server's other lines go: a press is answered, and its results
// written, whatever becomes of the output, refusing lines (a pipe whose reader has ended, as
// `| head -1`; a full disk) or taking none (a pipe nobody reads, as `| less` not scrolled).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "generated_project.h"
#include "served_kalvora.h"
#include "table/read_csv.h"

namespace kalvora::app {
namespace {

using namespace testing;

class RunLines : public callbacks::testing::TempFolderTest {};

// The run's summary at `summary`, in `folder`, names the source Protein's tables, written beside it.
void expect_written(const fs::path& summary, const fs::path& folder, std::size_t samples) {
  ASSERT_TRUE(fs::exists(summary)) << summary;
  EXPECT_TRUE(fs::equivalent(summary.parent_path(), folder)) << summary;
  const Table written = read_csv(summary.string(), {'\t', false});
  ASSERT_EQ(written.n_rows(), 1u);
  EXPECT_EQ(written.column("Source").text(0), "Protein");
  const Table score = read_csv((folder / (written.column("BaseName").text(0) + "_PCA_score.txt")).string(), {'\t'});
  EXPECT_EQ(score.n_rows(), samples);
}

TEST_F(RunLines, APrincipalComponentsPressIsAnsweredWhateverBecomesOfTheOutput) {
  struct Output {
    const char* what;
    // How kalvora is given it, and what becomes of it once kalvora holds it.
    std::function<ChildProcess::Setup(int (&pipe_fds)[2])> setup;
    std::function<void(int (&pipe_fds)[2])> then;
  };
  const auto to_pipe = [](int (&pipe_fds)[2]) { return output_to_pipe(pipe_fds); };
  const std::vector<Output> outputs{
      {"a pipe whose reader has ended", to_pipe, [](int (&pipe_fds)[2]) { ::close(std::exchange(pipe_fds[0], -1)); }},
      {"a full disk (/dev/full)", [](int(&)[2]) { return output_to("/dev/full"); }, [](int(&)[2]) {}},
      {"a full pipe nobody reads",
       [](int (&pipe_fds)[2]) {
         ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
         while (::write(pipe_fds[1], "filler\n", 7) == 7) {
         }
         // Blocking again, as a pager's pipe is: a write to it waits.
         ::fcntl(pipe_fds[1], F_SETFL, 0);
         return output_to_pipe(pipe_fds);
       },
       [](int(&)[2]) {}},
  };
  int case_number = 0;
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.what);
    const fs::path project = dir_ / ("project" + std::to_string(++case_number));
    const std::string paths = bench::write_generated_project(project, 12, 40);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    Served kalvora(paths, output.setup(pipe_fds));
    ::close(std::exchange(pipe_fds[1], -1));  // the server holds the writing end alone
    output.then(pipe_fds);
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.process().ending(patience);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(patience);
    const auto loaded = client.Post("/_dash-update-component", first_load(paths), "application/json");
    ASSERT_TRUE(loaded && loaded->status == 200) << (loaded ? loaded->body : to_string(loaded.error()));

    const auto pressed = client.Post("/_dash-update-component", decomposition_press(paths), "application/json");
    EXPECT_TRUE(pressed && pressed->status == 200)
        << (pressed ? std::to_string(pressed->status) + " " + pressed->body : "no answer: " + to_string(pressed.error()));
    const Json answer = pressed ? Json::parse(pressed->body, nullptr, false) : Json();
    const Json::json_pointer data("/response/decomposition-inter/data");
    const Json summary = answer.is_object() && answer.contains(data) ? answer.at(data) : Json();
    EXPECT_TRUE(summary.is_string()) << answer;
    if (summary.is_string()) expect_written(summary.get<std::string>(), project / "output" / "Decomposition", 12);

    kalvora.process().signal(SIGINT);
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
  }
}

}  // namespace
}  // namespace kalvora::app
