// kalvora with gates on its runs, for the browser tests of what a page does while a run computes.
// KALVORA_TEST_GATE names a folder; each file in it, but the ".held" markers, is a gate: its first
// line a text, its second, if any, a message. A step of a run (of its folder's replacement, or a
// table it writes: callbacks::ScopedStepHook) whose name holds that text, met while the gate is
// there, writes "<gate>.held" and waits until the gate is removed; with a message, the run then
// fails with it, as a full disk makes it fail. Without KALVORA_TEST_GATE it is kalvora.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "callbacks/project/result_folder.h"
#include "errors/errors.h"
#include "errors/stop.h"
#include "launch.h"

namespace fs = std::filesystem;

namespace {

struct Gate {
  fs::path file;
  std::string text;
  std::string failure;
};

std::optional<Gate> gate_of(const fs::path& file) {
  std::ifstream in(file);
  Gate gate{file, {}, {}};
  if (!std::getline(in, gate.text) || gate.text.empty()) return std::nullopt;
  std::getline(in, gate.failure);
  return gate;
}

void pass(const fs::path& folder, std::string_view step) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".held") continue;
    const auto gate = gate_of(entry.path());
    if (!gate || step.find(gate->text) == std::string_view::npos) continue;
    const fs::path held = gate->file.string() + ".held";
    std::ofstream(held) << step << "\n";
    while (fs::exists(gate->file, error)) {
      if (kalvora::stop_requested()) throw kalvora::Stopped();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::remove(held, error);
    if (!gate->failure.empty()) throw kalvora::DataError(gate->failure);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<kalvora::callbacks::ScopedStepHook> gates;
  if (const char* folder = std::getenv("KALVORA_TEST_GATE"))
    gates.emplace([folder = fs::path(folder)](std::string_view step) { pass(folder, step); });
  return kalvora::app::launch(argc, argv, "gated");
}
